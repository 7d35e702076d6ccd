#pragma once
// Inside of the XML layer, shared by its .cpp files only: the document's state and the
// navigation that hides the holder of detached clones.

#include "XmlDoc.h"

#include <pugixml.hpp>

#include <QVarLengthArray>

#include <array>
#include <string>

using PNode = pugi::xml_node_struct*;

inline pugi::xml_node Wrap(PNode p) noexcept
{
    return pugi::xml_node(p);
}

// A name or lookup key as UTF-8, NUL-terminated, without a heap allocation for short ASCII names.
class Utf8Key {
public:
    explicit Utf8Key(const QString& text);
    const char* c_str() const noexcept { return FBuf.constData(); }
    qsizetype size() const noexcept { return FBuf.size() - 1; }

private:
    QVarLengthArray<char, 96> FBuf;
};

QByteArray ToUtf8Checked(const QString& value); // raises for U+0000

// Has pugixml take its 32 KB pages from a pool kept for the process (XmlPages.cpp).
void UseXmlPagePool();
QString FromUtf8(const char* text);

// How a saved document spells characters outside its encoding.
enum class XmlCharset { Unicode, Cp1252, Latin1, Ascii };

struct XmlWriteOptions {
    bool Formatted = false;
    XmlCharset Charset = XmlCharset::Unicode;
    PNode Skip = nullptr; // the clone holder, never written
};

// Appends the node (the whole document for the document node) as UTF-8.
void WriteXml(std::string& out, pugi::xml_node node, const XmlWriteOptions& options);

struct TXMLDocument::Impl {
    pugi::xml_document Doc;
    // The source text the tree was parsed in place from; node texts point into it.
    QByteArray Buffer;
    // A hidden last child of the document node holding clones until they are added. It lives in
    // the same pugixml document so that adding a clone is a move and its handle stays valid.
    PNode Holder = nullptr;
    bool AutoCreate = true;
    bool AutoIndent = false;

    // The last index position and count per parent, for loops over the children by index.
    struct ListPos {
        PNode Parent = nullptr;
        PNode Node = nullptr;
        int Index = -1;
        int Count = -1;
        unsigned Used = 0;
    };
    std::array<ListPos, 8> Cache{};
    unsigned Tick = 0;

    // Every change to a child list drops the remembered positions.
    void Touch() noexcept
    {
        for (ListPos& p : Cache)
            p.Parent = nullptr;
    }
    ListPos& Pos(PNode parent) noexcept;

    PNode FirstChild(PNode parent) const noexcept
    {
        PNode c = Wrap(parent).first_child().internal_object();
        return c == Holder ? nullptr : c;
    }
    PNode LastChild(PNode parent) const noexcept
    {
        pugi::xml_node c = Wrap(parent).last_child();
        if (c && c.internal_object() == Holder)
            c = c.previous_sibling();
        return c.internal_object();
    }
    PNode Next(PNode node) const noexcept
    {
        PNode s = Wrap(node).next_sibling().internal_object();
        return s == Holder ? nullptr : s;
    }
    PNode Prev(PNode node) const noexcept { return Wrap(node).previous_sibling().internal_object(); }
    bool IsDetachedRoot(PNode node) const noexcept
    {
        return Holder && Wrap(node).parent().internal_object() == Holder;
    }

    int Count(PNode parent) noexcept;
    PNode At(PNode parent, int index) noexcept;
    int IndexOf(PNode parent, PNode child) noexcept;
    PNode FindElement(PNode parent, const char* name) const noexcept;

    PNode EnsureHolder();
    PNode DocumentElement() const noexcept;
    pugi::xml_node Declaration() const noexcept;

    // Puts node under parent before `before` (null: last): a node of this document moves, one of
    // another document is copied. Returns the node in its new place. `replacing` is a top-level
    // element about to be removed, which the new one may stand beside for a moment.
    PNode Place(PNode parent, PNode before, const TXMLNode& node, PNode replacing = nullptr);
    // Checks that a node of this type may go under parent (one element and no text at the top).
    void CheckChildAllowed(PNode parent, pugi::xml_node_type type, PNode replacing) const;
    void Reset() noexcept;
};

struct XmlAccess {
    static TXMLDocument::Impl& D(TXMLDocument* doc) { return *doc->d; }
    static TXMLNode Make(PNode node, TXMLDocument* doc) noexcept { return node ? TXMLNode(node, doc) : TXMLNode(); }
    static PNode Raw(const TXMLNode& node) noexcept { return node.FNode; }
    static TXMLDocument* Doc(const TXMLNode& node) noexcept { return node.FDoc; }
};

[[noreturn]] void RaiseXml(const QString& message);
[[noreturn]] void RaiseInvalidName(const QString& name);
[[noreturn]] void RaiseNotSingleText(PNode element);
