// Writing the tree as text. Our own writer rather than pugixml's: the saved files must show
// `<a/>` for empty elements in the indented form too, CRLF line ends, and character references
// for characters the target encoding lacks.

#include "XmlPrivate.h"

#include "Cp1252.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kLineEnd = "\r\n";

void AppendNumber(std::string& out, unsigned value)
{
    char buf[16];
    int n = 0;
    do {
        buf[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    while (n)
        out += buf[--n];
}

void AppendCharRef(std::string& out, unsigned code)
{
    out += "&#";
    AppendNumber(out, code);
    out += ';';
}

bool Representable(XmlCharset charset, char32_t code)
{
    switch (charset) {
    case XmlCharset::Unicode:
        return true;
    case XmlCharset::Cp1252:
        // U+0081, U+008D, U+008F, U+0090 and U+009D have no byte of their own in Windows-1252
        // (the codec keeps them on the undefined bytes so a byte round trip holds, but other
        // programs read those bytes as nothing or refuse them): they go out as references.
        return code <= 0xFFFF && code != 0x81 && code != 0x8D && code != 0x8F && code != 0x90 && code != 0x9D
               && UnicodeToCp1252(static_cast<char16_t>(code)) >= 0;
    case XmlCharset::Latin1:
        return code <= 0xFF;
    case XmlCharset::Ascii:
        return code < 0x80;
    }
    return true;
}

// Length of the UTF-8 sequence at s and its code point; an invalid byte counts as one character
// of its own value, so it passes through unchanged.
int DecodeUtf8(const unsigned char* s, char32_t& code)
{
    const unsigned char b = s[0];
    int len = 1;
    if (b >= 0xF0 && b < 0xF8)
        len = 4;
    else if (b >= 0xE0)
        len = 3;
    else if (b >= 0xC0)
        len = 2;
    if (b >= 0xF8 || len == 1) {
        code = b;
        return 1;
    }
    char32_t c = b & (0x7F >> len);
    for (int i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) {
            code = b;
            return 1;
        }
        c = (c << 6) | (s[i] & 0x3F);
    }
    code = c;
    return len;
}

// A character XML 1.0 cannot hold, neither as itself nor as a reference: those below U+0020
// other than TAB, LF and CR, and U+FFFE and U+FFFF. Written documents leave them out.
bool Forbidden(char32_t code)
{
    return (code < 0x20 && code != '\t' && code != '\n' && code != '\r') || code == 0xFFFE || code == 0xFFFF;
}

bool HoldsForbidden(const char* text)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        char32_t code = *s;
        const int len = *s < 0x80 ? 1 : DecodeUtf8(s, code);
        if (Forbidden(code))
            return true;
        s += len;
    }
    return false;
}

// Indentation grows by two blanks per level up to this depth and stays there, so the indented
// text of a deeply nested document stays linear in the document's size.
constexpr int kMaxIndentDepth = 64;

// The bytes Writer::Escaped copies as they are, by context (text or attribute value) and charset
// (Unicode or one that lacks characters): all but the markup characters, the control characters
// (in text TAB and LF stay) and, for a limited charset, every byte of a multi-byte character;
// 0xEF, which leads U+FFFE and U+FFFF, is always looked at.
using TPlainBytes = std::array<bool, 256>;
constexpr TPlainBytes PlainBytes(bool attribute, bool limited)
{
    TPlainBytes t{};
    for (int i = 0; i < 256; ++i) {
        const unsigned char c = static_cast<unsigned char>(i);
        t[std::size_t(i)] = (c >= 0x20 && c != '&' && c != '<' && c != '>' && (c != '"' || !attribute)
                             && (c < 0x80 || (!limited && c != 0xEF)))
                            || (!attribute && (c == '\n' || c == '\t'));
    }
    return t;
}
constexpr TPlainBytes kPlain[2][2] = {{PlainBytes(false, false), PlainBytes(false, true)},
                                      {PlainBytes(true, false), PlainBytes(true, true)}};

// Writes a tree without recursion: the open elements are a stack of their own, so a document
// nested a million levels deep is written like a flat one.
class Writer {
public:
    Writer(std::string& out, const XmlWriteOptions& options) : FOut(out), FOpt(options) {}

    void Document(pugi::xml_node doc)
    {
        for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling())
            if (c.internal_object() != FOpt.Skip)
                Node(c, 0, FOpt.Formatted);
    }

    void Node(pugi::xml_node n, int depth, bool formatted)
    {
        if (n.type() == pugi::node_document) {
            Document(n);
            return;
        }
        Open(n, depth, formatted);
        while (!FOpen.empty()) {
            OpenElement& e = FOpen.back();
            if (const pugi::xml_node child = e.Next) {
                e.Next = child.next_sibling();
                // Inside a text-holding element the children go compact, without indentation.
                Open(child, e.Block ? e.Depth + 1 : 0, e.Block);
                continue;
            }
            const OpenElement done = e;
            FOpen.pop_back();
            if (done.Block)
                Indent(done.Depth);
            FOut += "</";
            FOut.append(done.Name, done.NameSize);
            FOut += '>';
            if (done.Formatted)
                FOut += kLineEnd;
        }
    }

private:
    struct OpenElement {
        pugi::xml_node Next; // the child to write next; null after the last
        const char* Name;    // the element's name, for its end tag
        size_t NameSize;
        int Depth;
        bool Formatted; // the element stands on lines of its own
        bool Block;     // its children do too
    };

    void Indent(int depth) { FOut.append(static_cast<size_t>(std::min(depth, kMaxIndentDepth)) * 2, ' '); }

    // Writes a node, or the start of an element with children, which then stays open on the stack.
    void Open(pugi::xml_node n, int depth, bool formatted)
    {
        if (formatted)
            Indent(depth);
        switch (n.type()) {
        case pugi::node_element:
            if (StartElement(n, depth, formatted))
                return;
            break;
        case pugi::node_pcdata:
            Escaped(n.value(), false);
            break;
        case pugi::node_cdata:
            CData(n.value());
            break;
        case pugi::node_comment:
            FOut += "<!--";
            FOut += n.value();
            FOut += "-->";
            break;
        case pugi::node_pi:
            FOut += "<?";
            FOut += n.name();
            if (*n.value()) {
                FOut += ' ';
                FOut += n.value();
            }
            FOut += "?>";
            break;
        case pugi::node_declaration:
            FOut += "<?xml";
            Attributes(n);
            FOut += "?>";
            break;
        case pugi::node_doctype:
            FOut += "<!DOCTYPE ";
            FOut += n.value();
            FOut += '>';
            break;
        case pugi::node_document: // only ever the node a write starts from
        case pugi::node_null:
            return;
        }
        if (formatted)
            FOut += kLineEnd;
    }

    // The start tag; true when the element has children and is left open.
    bool StartElement(pugi::xml_node n, int depth, bool formatted)
    {
        const char* name = n.name();
        const size_t nameSize = std::strlen(name);
        FOut += '<';
        FOut.append(name, nameSize);
        Attributes(n);
        pugi::xml_node first = n.first_child();
        if (!first) {
            FOut += "/>";
            return false;
        }
        FOut += '>';
        // Text inside keeps the element on one line: indenting around it would change the text.
        bool block = formatted;
        for (pugi::xml_node c = first; block && c; c = c.next_sibling())
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
                block = false;
        if (block)
            FOut += kLineEnd;
        FOpen.push_back({first, name, nameSize, depth, formatted, block});
        return true;
    }

    void Attributes(pugi::xml_node n)
    {
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
            FOut += ' ';
            FOut += a.name();
            FOut += "=\"";
            Escaped(a.value(), true);
            FOut += '"';
        }
    }

    void CData(const char* s)
    {
        // "]]>" cannot stand inside a section. Splitting it over two sections would read back as
        // two nodes, and Text() refuses those; escaped plain text reads back as the one text.
        // Plain text also leaves out what XML cannot hold, which a section would carry raw.
        if (std::strstr(s, "]]>") || HoldsForbidden(s)) {
            Escaped(s, false);
            return;
        }
        FOut += "<![CDATA[";
        FOut += s;
        FOut += "]]>";
    }

    // Text and attribute values. Line breaks and tabs in attributes are references, because a
    // parser turns them into blanks; a CR in text is one, because a parser turns it into LF.
    // What XML cannot hold at all is left out: a reference to it is no XML either.
    void Escaped(const char* text, bool attribute)
    {
        const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
        const bool limited = FOpt.Charset != XmlCharset::Unicode;
        const TPlainBytes& plain = kPlain[attribute ? 1 : 0][limited ? 1 : 0];
        const unsigned char* run = s;
        for (;;) {
            const unsigned char c = *s;
            if (plain[c]) {
                ++s;
                continue;
            }
            FOut.append(reinterpret_cast<const char*>(run), static_cast<size_t>(s - run));
            if (c == 0)
                return;
            switch (c) {
            case '&':
                FOut += "&amp;";
                ++s;
                break;
            case '<':
                FOut += "&lt;";
                ++s;
                break;
            case '>':
                FOut += "&gt;";
                ++s;
                break;
            case '"':
                FOut += "&quot;";
                ++s;
                break;
            default:
                if (c < 0x80) {
                    if (!Forbidden(c))
                        AppendCharRef(FOut, c);
                    ++s;
                } else {
                    char32_t code = 0;
                    const int len = DecodeUtf8(s, code);
                    if (Forbidden(code))
                        ; // left out
                    else if (Representable(FOpt.Charset, code))
                        FOut.append(reinterpret_cast<const char*>(s), static_cast<size_t>(len));
                    else
                        AppendCharRef(FOut, code);
                    s += len;
                }
                break;
            }
            run = s;
        }
    }

    std::string& FOut;
    const XmlWriteOptions& FOpt;
    std::vector<OpenElement> FOpen;
};

} // namespace

void WriteXml(std::string& out, pugi::xml_node node, const XmlWriteOptions& options)
{
    Writer w(out, options);
    if (node.type() == pugi::node_document)
        w.Document(node);
    else
        w.Node(node, 0, options.Formatted);
}
