#pragma once
// XML documents and nodes of the engine: definitions, settings files and service messages are
// read, changed and written through these classes. The tree lives in pugixml; this header only
// names its node type, so the many units that include it do not pull pugixml in.
//
// The rules the stored documents rely on:
// - attributes keep their order; a changed attribute keeps its place, a new one goes last;
// - text that holds only white space is dropped on load, every other text is kept exactly;
// - a child looked up by name through ChildNodes() is created, empty and last, when it is
//   missing (NodeAutoCreate, on by default); FindNode() never creates;
// - comments, processing instructions and a DOCTYPE are kept as nodes, so they count as child
//   nodes and a saved document still has them;
// - the XML declaration is kept, and SaveToFile() writes the encoding it names.
//
// Handles: TXMLNode and TXMLNodeList are two-pointer views. They stay valid while their document
// lives and the node is in it; deleting a node, Clear() and every Load...() invalidate the
// handles of the nodes they drop. Handle methods are const, like the methods of a pointer: a
// const handle still changes its node.
//
// Text: every Unicode text round-trips through text content and attribute values. The control
// characters that XML 1.0 cannot hold are written as character references (&#1; ...), which this
// layer reads back; U+0000 cannot be held at all and is refused with EQvError.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <iterator>
#include <memory>
#include <string>

namespace pugi {
struct xml_node_struct;
}

class TXMLDocument;
class TXMLNodeList;

// The DOM node kinds, numbered as the original's node types. The XML declaration reports
// ntProcessingInstr with the name "xml"; attributes are not nodes here (ntAttribute unused).
enum TNodeType {
    ntReserved, // the null node
    ntElement,
    ntAttribute,
    ntText,
    ntCData,
    ntEntityRef,
    ntEntity,
    ntProcessingInstr,
    ntComment,
    ntDocument,
    ntDocType,
    ntDocFragment,
    ntNotation
};

// True when the text is an XML Name: a letter, '_' or ':' (or a non-ASCII name character) first,
// then also digits, '-', '.' and the combining characters the XML 1.0 Name production allows.
bool IsValidXMLName(QStringView name) noexcept;

// An element name checked and converted once, for code that adds many elements of the same few
// names (TXMLNode::AddChild with a TXMLName): a name that is no XML Name is refused here, with
// the message AddChild gives.
class TXMLName {
public:
    explicit TXMLName(const QString& name);
    const QString& Name() const noexcept { return FName; }

private:
    friend class TXMLNode;
    friend class TXMLFragment;
    QString FName;
    QByteArray FUtf8;
};

// Elements written down as text and added to a node in one parse (TXMLNode::AppendFragment):
// for code that adds many small elements at once, where a node, a copied name and a copied text
// each cost more than writing them. The elements come out as AddChild(TXMLName, text) and
// SetAttributes make them: texts and attribute values keep every character as given (spaces,
// line ends), and one holding U+0000 raises here as SetText does (the fragment is then to be
// cleared).
class TXMLFragment {
public:
    // <name>text</name>, or an empty element for an empty text.
    void Element(const TXMLName& name, const QString& text = QString());
    // The same with the text as UTF-8; text that is no valid UTF-8 raises.
    void Element(const TXMLName& name, QByteArrayView utf8);
    // An element whose attributes and children follow, up to its Close.
    void Open(const TXMLName& name);
    // An attribute of the element just opened, before any of its children; once per name.
    void Attribute(const TXMLName& name, const QString& value);
    // The text of the element open (empty: none).
    void Text(const QString& text);
    void Close(const TXMLName& name);

    bool IsEmpty() const noexcept { return FSize == 0; }
    // The bytes written so far; Truncate goes back to such a size taken between two elements
    // (a writer that gives up on an element part way drops what it wrote of it).
    std::size_t Size() const noexcept { return FSize; }
    void Truncate(std::size_t size) noexcept
    {
        if (size < FSize)
            FSize = size;
        FTagOpen = false;
    }
    // Empties the fragment, keeping its memory for the next one.
    void Clear() noexcept
    {
        FSize = 0;
        FTagOpen = false;
    }

private:
    friend class TXMLNode;
    void EndTag();
    // Room for n more bytes; answers where they go.
    char* Room(std::size_t n);
    void Put(const char* data, std::size_t n);
    void PutEscaped(const QString& text, bool attribute);
    std::string FBuffer; // its first FSize bytes are the fragment
    std::size_t FSize = 0;
    bool FTagOpen = false; // the last start tag still takes attributes
};

class TXMLNode {
public:
    TXMLNode() = default;

    bool IsNull() const noexcept { return FNode == nullptr; }
    explicit operator bool() const noexcept { return FNode != nullptr; }
    friend bool operator==(const TXMLNode& a, const TXMLNode& b) noexcept { return a.FNode == b.FNode; }

    TNodeType NodeType() const;
    // Element and processing instruction: the name; "xml" for the declaration; otherwise the DOM
    // names "#text", "#cdata-section", "#comment", "#document".
    QString NodeName() const;

    // Element: "" without children, the text of a single text or CDATA child, otherwise EQvError
    // ("Element \"a\" does not contain a single text node"). Text-like nodes: their text.
    // A null node reads "".
    QString Text() const;
    // Element: replaces the single text child (an empty value leaves the element empty); raises
    // as Text() does when the element holds other nodes. Text-like nodes: sets their text.
    void SetText(const QString& value) const;
    // Text-like nodes: their text; element: as Text(); declaration: its pseudo-attributes.
    QString NodeValue() const;
    void SetNodeValue(const QString& value) const;

    // Exactly one child, and it is text or CDATA.
    bool IsTextElement() const;
    bool HasChildNodes() const;
    // The document element's parent is the document node (ntDocument); a detached clone has none.
    TXMLNode ParentNode() const;
    TXMLNode NextSibling() const;
    TXMLNode PreviousSibling() const;
    TXMLDocument* OwnerDocument() const noexcept { return FDoc; }
    // The node's outer XML, compact; the document node gives the whole document.
    QString XML() const;

    // Attributes by name, in document order. A missing attribute reads "".
    QString Attributes(const QString& name) const;
    // An existing attribute keeps its position, a new one goes last; the name must be an XML Name.
    void SetAttributes(const QString& name, const QString& value) const;
    bool HasAttribute(const QString& name) const;
    bool RemoveAttribute(const QString& name) const; // false when it was not there
    int AttributeCount() const;
    QString AttributeName(int index) const;  // "" out of range
    QString AttributeValue(int index) const; // "" out of range

    // The stored UTF-8 bytes, for readers that compare or parse many values without making a
    // QString of each. A view stays valid until its node, attribute or document changes.
    // An attribute's value; a null view (data() == nullptr) when the node lacks it.
    QByteArrayView AttributeUtf8(const char* name) const noexcept;
    // An element's name; a null view for other nodes.
    QByteArrayView NameUtf8() const noexcept;
    // An element's text as Text() reads it: empty without children, the bytes of its single text
    // or CDATA child; a null view for an element holding anything else, or for another node.
    QByteArrayView TextUtf8() const noexcept;

    TXMLNodeList ChildNodes() const;
    // A new empty element child, last or before the child at index (index == count appends).
    TXMLNode AddChild(const QString& name, int index = -1) const;
    // A new element child, last, holding text (empty: none), as AddChild(name.Name()) followed by
    // SetText(text) makes it.
    TXMLNode AddChild(const TXMLName& name, const QString& text = QString()) const;
    // Adds the elements of a fragment to this element, last, in the fragment's order.
    void AppendFragment(const TXMLFragment& fragment) const;
    // A new text or CDATA child, last; returns it.
    TXMLNode AppendText(const QString& text) const;
    TXMLNode AppendCData(const QString& text) const;
    // A copy outside the tree (kept by the document until added through ChildNodes().Add/Insert or
    // SetDocumentElement, which move it in, so this handle then refers to the node in the tree).
    // Shallow: the node with its attributes; deep: with all descendants.
    TXMLNode CloneNode(bool deep) const;

private:
    friend class TXMLDocument;
    friend class TXMLNodeList;
    friend struct XmlAccess;
    TXMLNode(pugi::xml_node_struct* node, TXMLDocument* doc) noexcept : FNode(node), FDoc(doc) {}
    TXMLNode AddElement(const char* utf8Name, int index) const;

    pugi::xml_node_struct* FNode = nullptr;
    TXMLDocument* FDoc = nullptr;
};

// The child nodes of one node, as the DOM counts them (text, comments and all). Index access
// remembers the last position per parent, so a loop over Nodes(i) costs O(1) per step.
class TXMLNodeList {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = TXMLNode;
        using difference_type = std::ptrdiff_t;
        using pointer = const TXMLNode*;
        using reference = const TXMLNode&;

        const_iterator() = default;
        explicit const_iterator(TXMLNode node) : FNode(node) {}
        reference operator*() const { return FNode; }
        pointer operator->() const { return &FNode; }
        const_iterator& operator++()
        {
            FNode = FNode.NextSibling();
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.FNode == b.FNode; }

    private:
        TXMLNode FNode;
    };

    TXMLNodeList() = default;

    int Count() const;
    // Null when index is out of range.
    TXMLNode Nodes(int index) const;
    // The first child element with exactly this name; a missing one is appended, empty, when the
    // document's NodeAutoCreate is on, else EQvError("Node \"name\" not found").
    TXMLNode Nodes(const QString& name) const;
    TXMLNode operator[](int index) const { return Nodes(index); }
    TXMLNode operator[](const QString& name) const { return Nodes(name); }
    // As Nodes(name) but never creates: null when missing.
    TXMLNode FindNode(const QString& name) const;
    int IndexOf(const QString& name) const;   // -1 when missing
    int IndexOf(const TXMLNode& node) const;  // -1 when not a child
    TXMLNode First() const;
    TXMLNode Last() const;
    // Appends a node: one of this document (in the tree, or a clone) is moved, one of another
    // document is copied. Returns the node in the tree.
    TXMLNode Add(const TXMLNode& node) const;
    // As Add, before the child at index (index == Count() or -1 appends).
    TXMLNode Insert(int index, const TXMLNode& node) const;
    // Each returns the index the removed child had, or -1 when there was none.
    int Delete(int index) const;
    int Delete(const QString& name) const;
    int Remove(const TXMLNode& node) const;
    void Clear() const;
    // The node whose children these are.
    TXMLNode Owner() const noexcept { return TXMLNode(FParent, FDoc); }

    const_iterator begin() const { return const_iterator(First()); }
    const_iterator end() const { return const_iterator(); }

private:
    friend class TXMLNode;
    friend class TXMLDocument;
    friend struct XmlAccess;
    TXMLNodeList(pugi::xml_node_struct* parent, TXMLDocument* doc) noexcept : FParent(parent), FDoc(doc) {}

    pugi::xml_node_struct* FParent = nullptr;
    TXMLDocument* FDoc = nullptr;
};

// Held through IXMLDocument, a document can hand out its own shared pointer
// (node.OwnerDocument()->shared_from_this()) where a node's code must return the document.
class TXMLDocument : public std::enable_shared_from_this<TXMLDocument> {
public:
    // An empty document: no declaration, no element.
    TXMLDocument();
    ~TXMLDocument();
    TXMLDocument(const TXMLDocument&) = delete;
    TXMLDocument& operator=(const TXMLDocument&) = delete;

    // Each replaces the whole document. Malformed input raises EQvError with the parser's
    // description and the line and column, and leaves the document empty.
    // The text is already Unicode: a declared encoding is kept for saving, not applied.
    void LoadFromXML(const QString& text);
    // Bytes follow a byte order mark, else the declared encoding (UTF-8 when none):
    // UTF-8, UTF-16, UTF-32, windows-1252, ISO-8859-1, US-ASCII.
    void LoadFromXML(const QByteArray& bytes);
    // UTF-8 text as it stands, without a detour through UTF-16: the parser reads these bytes
    // (and skips a leading byte order mark). Text that is not valid UTF-8 is read as
    // QString::fromUtf8 decodes it, so the document is the one LoadFromXML(QString) gives.
    void LoadFromUtf8(QByteArrayView text);
    void LoadFromFile(const QString& path);
    // The file path whose content the caller holds already (it has just written or read it):
    // the document LoadFromFile(path) gives, parsed in those bytes without reading the file.
    // Pass the content moved in, or the parse works on a copy. A failure names path and counts
    // its position in the file.
    void LoadFromFile(const QString& path, QByteArray content);

    // Writes the document in the declaration's encoding (UTF-8 without a byte order mark when
    // there is none; UTF-16 little-endian with a byte order mark; windows-1252; ISO-8859-1);
    // characters the encoding lacks are written as character references. Indented when
    // NodeAutoIndent is on, compact otherwise. The file is replaced only once it is complete.
    void SaveToFile(const QString& path) const;
    // The bytes SaveToFile writes.
    QByteArray SaveToBytes() const;
    // The bytes SaveToFile writes with NodeAutoIndent on, whatever it is: it is not switched, so
    // other threads may write the same unchanging document meanwhile.
    QByteArray SaveIndentedToBytes() const;

    // Compact text: no added white space, `<a/>` for an empty element, the declaration first.
    QString XML() const;
    // Indented by two blanks per level with CRLF line ends, each line ending in CRLF; an element
    // holding only text stays on one line, and one mixing text with elements is written compact,
    // so its text is unchanged.
    QString FormattedXML() const;

    bool NodeAutoCreate() const noexcept;
    void SetNodeAutoCreate(bool value) noexcept;
    bool NodeAutoIndent() const noexcept;
    void SetNodeAutoIndent(bool value) noexcept;

    // The document node (ntDocument): its children are the declaration, comments and the element.
    TXMLNode Node() const noexcept;
    TXMLNodeList ChildNodes() const noexcept;
    // Null when there is none.
    TXMLNode DocumentElement() const;
    // Makes node the document element in place of the current one (a node of another document is
    // copied); a null node removes the document element. Returns the new document element.
    TXMLNode SetDocumentElement(const TXMLNode& node);
    // A new empty document element, in place of the current one if any.
    TXMLNode CreateDocumentElement(const QString& name);
    // The document element, new; raises when the document has one already.
    TXMLNode AddChild(const QString& name);
    // A node outside the tree, to be added with ChildNodes().Add/Insert: ntElement (name), ntText,
    // ntCData or ntComment (text).
    TXMLNode CreateNode(const QString& nameOrText, TNodeType type = ntElement);

    // The declaration's pseudo-attributes ("" without a declaration). Setting one on a document
    // without a declaration creates `<?xml version="1.0"?>` first; an empty value removes it.
    QString Encoding() const;
    void SetEncoding(const QString& value);
    QString Version() const;
    void SetVersion(const QString& value);

    // No nodes at all (a document holding only a declaration is not empty).
    bool IsEmpty() const;
    // Drops every node, the declaration included; options stay.
    void Clear();

    struct Impl;

private:
    friend struct XmlAccess;
    std::unique_ptr<Impl> d;
};

// Documents as later code passes them around; a null pointer is "no document".
using IXMLDocument = std::shared_ptr<TXMLDocument>;

// A new document with the declaration `<?xml version="..."?>` (none when version is empty).
IXMLDocument NewXMLDocument(const QString& version = QStringLiteral("1.0"));
// A document parsed from text; raises EQvError when it is malformed.
IXMLDocument LoadXMLData(const QString& text);
IXMLDocument LoadXMLData(const QByteArray& bytes);
// A document parsed from UTF-8 text (TXMLDocument::LoadFromUtf8).
IXMLDocument LoadXMLUtf8(QByteArrayView text);
// A document loaded from a file; raises EQvError when it cannot be read or is malformed.
IXMLDocument LoadXMLDocument(const QString& path);
// The same from the file's content held by the caller (TXMLDocument::LoadFromFile(path, content)).
IXMLDocument LoadXMLDocument(const QString& path, QByteArray content);
