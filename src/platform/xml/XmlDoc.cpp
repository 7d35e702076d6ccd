// The document: loading (encodings, errors), saving, the declaration and the document element,
// plus the shared helpers of the layer.

#include "XmlPrivate.h"

#include "Cp1252.h"
#include "Errors.h"
#include "TextForFiles.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// The pages come from the pool from the start: this unit is in every program that makes a
// document, and it is set up before main.
const bool kPagePoolSet = (UseXmlPagePool(), true);

// Everything a stored document may hold is kept: comments, processing instructions, DOCTYPE,
// the declaration. Whitespace-only text is dropped (no parse_ws_pcdata).
constexpr unsigned kParseOptions = pugi::parse_full;

// The encodings told apart on loading and saving. Unknown is a name that cannot be handled and
// ends in an error both ways; a missing name is not Unknown but Utf8.
enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Cp1252, Latin1, Ascii, Unknown };

// Maps an encoding name to its kind, ignoring case and outer blanks. The empty name gives UTF-8,
// which covers both a source without a declaration and a document saved without one. UTF-16 and
// UTF-32 without a stated byte order count as little endian.
TextEncoding EncodingFromName(QByteArray name)
{
    name = name.trimmed().toLower();
    if (name.isEmpty() || name == "utf-8" || name == "utf8")
        return TextEncoding::Utf8;
    if (name == "utf-16" || name == "utf16" || name == "utf-16le" || name == "ucs-2" || name == "unicode")
        return TextEncoding::Utf16LE;
    if (name == "utf-16be")
        return TextEncoding::Utf16BE;
    if (name == "utf-32" || name == "utf-32le")
        return TextEncoding::Utf32LE;
    if (name == "utf-32be")
        return TextEncoding::Utf32BE;
    if (name == "windows-1252" || name == "cp1252" || name == "x-cp1252")
        return TextEncoding::Cp1252;
    if (name == "iso-8859-1" || name == "iso8859-1" || name == "iso_8859-1" || name == "latin1"
        || name == "latin-1" || name == "l1" || name == "cp819")
        return TextEncoding::Latin1;
    if (name == "us-ascii" || name == "ascii")
        return TextEncoding::Ascii;
    return TextEncoding::Unknown;
}

bool IsXmlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The encoding pseudo-attribute of an 8-bit declaration, or "" when there is none.
QByteArray DeclaredEncoding(const QByteArray& bytes)
{
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n && IsXmlBlank(p[i]))
        ++i;
    // Six bytes are compared because the blank after "<?xml" matters: without it a leading
    // "<?xml-stylesheet" instruction would be taken for the declaration.
    if (n - i < 6 || std::memcmp(p + i, "<?xml", 5) != 0 || !IsXmlBlank(p[i + 5]))
        return {};
    const qsizetype end = bytes.indexOf("?>", i);
    // When the declaration is never closed, only its first 512 bytes are searched, so the word
    // "encoding" far down in the content is not picked up.
    const QByteArray decl = bytes.mid(i, end < 0 ? qsizetype(512) : end - i);
    qsizetype at = decl.indexOf("encoding");
    if (at < 0)
        return {};
    // Steps over the eight letters of "encoding". From here blanks, the equals sign, blanks again
    // and a quote must follow in that order; anything else counts as no declared encoding.
    at += 8;
    while (at < decl.size() && IsXmlBlank(decl[at]))
        ++at;
    if (at >= decl.size() || decl[at] != '=')
        return {};
    ++at;
    while (at < decl.size() && IsXmlBlank(decl[at]))
        ++at;
    if (at >= decl.size() || (decl[at] != '"' && decl[at] != '\''))
        return {};
    // The closing quote must be the same character as the opening one. For encoding='latin1' the
    // search starts behind the first apostrophe and the six letters between the two are returned.
    const qsizetype close = decl.indexOf(decl[at], at + 1);
    if (close < 0)
        return {};
    return decl.mid(at + 1, close - at - 1);
}

// The encoding of a byte source: a byte order mark first, then the first characters' pattern,
// then the declaration. bomLength receives the size of the mark.
TextEncoding DetectEncoding(const QByteArray& bytes, int& bomLength)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    bomLength = 0;
    // Tests the leading bytes. The length is compared first, so a source shorter than the pattern
    // is never read past its end, and the list form allows zero bytes inside a pattern.
    auto starts = [&](std::initializer_list<unsigned char> lead) {
        if (n < qsizetype(lead.size()))
            return false;
        qsizetype i = 0;
        for (unsigned char c : lead)
            if (b[i++] != c)
                return false;
        return true;
    };
    if (starts({0xEF, 0xBB, 0xBF})) {
        bomLength = 3;
        return TextEncoding::Utf8;
    }
    // The four-byte mark has to be tested before the two-byte one: FF FE 00 00 also begins with FF
    // FE, and would otherwise be decoded as UTF-16 with a NUL as its first character.
    if (starts({0xFF, 0xFE, 0x00, 0x00})) {
        bomLength = 4;
        return TextEncoding::Utf32LE;
    }
    if (starts({0x00, 0x00, 0xFE, 0xFF})) {
        bomLength = 4;
        return TextEncoding::Utf32BE;
    }
    if (starts({0xFF, 0xFE})) {
        bomLength = 2;
        return TextEncoding::Utf16LE;
    }
    if (starts({0xFE, 0xFF})) {
        bomLength = 2;
        return TextEncoding::Utf16BE;
    }
    // Without a mark, the zero bytes around the first "<" give away the width and byte order. The
    // four-byte patterns come first here too, since 3C 00 00 00 also matches 3C 00. bomLength
    // stays 0, so the decoder gets the source from its first byte.
    if (starts({'<', 0x00, 0x00, 0x00}))
        return TextEncoding::Utf32LE;
    if (starts({0x00, 0x00, 0x00, '<'}))
        return TextEncoding::Utf32BE;
    if (starts({'<', 0x00}))
        return TextEncoding::Utf16LE;
    if (starts({0x00, '<'}))
        return TextEncoding::Utf16BE;
    const QByteArray declared = DeclaredEncoding(bytes);
    const TextEncoding enc = EncodingFromName(declared);
    switch (enc) {
    case TextEncoding::Unknown:
        // RaiseXml throws, so control does not run on into the cases below.
        RaiseXml(QStringLiteral("Unsupported encoding \"%1\"").arg(QString::fromLatin1(declared)));
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
    case TextEncoding::Utf32LE:
    case TextEncoding::Utf32BE:
        // The bytes are plainly 8-bit, whatever the declaration claims.
        return TextEncoding::Utf8;
    default:
        return enc;
    }
}

// Decodes a whole 16-bit or 32-bit source in one call, so no decoder state has to be carried over.
// DetectEncoding reports a mark only when it matched all its bytes, so cutting off bomLength bytes
// stays within the source.
QByteArray DecodeWith(QStringConverter::Encoding encoding, const QByteArray& bytes, int bomLength)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(bytes).sliced(bomLength));
    return text.toUtf8();
}

// What the decoder makes of UTF-8 text holding invalid sequences (U+FFFD for each); a leading
// byte order mark stays for the parser.
QByteArray ValidUtf8(QByteArrayView text)
{
    static constexpr char bom[] = "\xEF\xBB\xBF";
    const bool marked = text.startsWith(bom);
    return (marked ? QByteArray(bom) : QByteArray()) + QString::fromUtf8(marked ? text.sliced(3) : text).toUtf8();
}

// The source as UTF-8 for the parser. Valid UTF-8 is returned as it is.
QByteArray SourceToUtf8(QByteArray bytes)
{
    // The mark's length is needed only for the wide encodings, where DecodeWith cuts it off.
    // DetectEncoding throws for a name it does not know, so Unknown is listed below just to
    // complete the switch.
    int bom = 0;
    switch (DetectEncoding(bytes, bom)) {
    case TextEncoding::Utf8:
    // ASCII is a subset of UTF-8 and needs no conversion. A source that declares ASCII but holds
    // bytes above 7F is therefore read as UTF-8.
    case TextEncoding::Ascii:
    case TextEncoding::Unknown:
        // The parser skips a UTF-8 byte order mark itself. Invalid sequences are read as the
        // decoder reads them, U+FFFD each, so the tree (and what is saved of it) holds what the
        // document was read as, not bytes no reader takes.
        return QByteArrayView(bytes).isValidUtf8() ? bytes : ValidUtf8(bytes);
    case TextEncoding::Utf16LE:
        return DecodeWith(QStringConverter::Utf16LE, bytes, bom);
    case TextEncoding::Utf16BE:
        return DecodeWith(QStringConverter::Utf16BE, bytes, bom);
    case TextEncoding::Utf32LE:
        return DecodeWith(QStringConverter::Utf32LE, bytes, bom);
    case TextEncoding::Utf32BE:
        return DecodeWith(QStringConverter::Utf32BE, bytes, bom);
    case TextEncoding::Cp1252:
        return FromCp1252(bytes).toUtf8();
    case TextEncoding::Latin1:
        return QString::fromLatin1(bytes).toUtf8();
    }
    return bytes;
}

// Reads the whole file or raises an error naming the path. An empty file gives an empty array, not
// an error.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        RaiseXml(QStringLiteral("Cannot open the file \"%1\": %2").arg(path, f.errorString()));
    const qint64 size = f.size();
    QByteArray bytes;
    // A file of known size is read into one allocation. Pipes and similar devices, and files that
    // report no size, cannot be sized ahead and go through readAll.
    if (size > 0 && !f.isSequential()) {
        bytes.resize(size);
        qint64 got = 0;
        while (got < size) {
            const qint64 n = f.read(bytes.data() + got, size - got);
            if (n <= 0)
                break;
            got += n;
        }
        // If the file ended early, the unread tail of the buffer is cut off so that no unset bytes
        // reach the parser.
        bytes.resize(got);
        bytes += f.readAll(); // a file that grew meanwhile
    } else {
        bytes = f.readAll();
    }
    // The reads above only come back short when they fail, so the device's error state is checked
    // once after all of them. Without it a half-read file would be parsed as if it were whole.
    if (f.error() != QFileDevice::NoError)
        RaiseXml(QStringLiteral("Cannot read the file \"%1\": %2").arg(path, f.errorString()));
    return bytes;
}

// "line 3, column 7" of a byte offset into UTF-8 text, columns counted in characters.
QString Position(const QByteArray& utf8, qsizetype offset)
{
    // The offset is brought into the text first, because the loops below index the bytes up to it
    // without a further check.
    offset = std::clamp<qsizetype>(offset, 0, utf8.size());
    int line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < offset; ++i)
        if (utf8[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    int column = 1;
    for (qsizetype i = lineStart; i < offset; ++i)
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80)
            ++column;
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Shared helpers

void RaiseXml(const QString& message)
{
    throw EQvError(message);
}

void RaiseInvalidName(const QString& name)
{
    RaiseXml(QStringLiteral("Invalid XML name \"%1\"").arg(name));
}

// Raises the error for an element whose content is not one text node. The document node has no
// name in pugixml, so "#document" is put in the message for it.
void RaiseNotSingleText(PNode element)
{
    const pugi::xml_node n = Wrap(element);
    const QString name = n.type() == pugi::node_document ? QStringLiteral("#document") : FromUtf8(n.name());
    RaiseXml(QStringLiteral("Element \"%1\" does not contain a single text node").arg(name));
}

// Builds the NUL-terminated UTF-8 form of a name for comparing with pugixml's strings. Plain ASCII
// is copied unit by unit without a temporary; the first other character drops that copy and
// converts the whole text again from its start.
Utf8Key::Utf8Key(const QString& text)
{
    const qsizetype n = text.size();
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    FBuf.resize(n + 1);
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] >= 0x80 || s[i] == 0) {
            // Non-ASCII (or an embedded NUL, kept so the key cannot match a shorter name).
            const QByteArray u = text.toUtf8();
            FBuf.resize(u.size() + 1);
            std::memcpy(FBuf.data(), u.constData(), static_cast<size_t>(u.size()));
            FBuf[u.size()] = 0;
            if (u.contains('\0')) {
                // The buffer has at least two bytes here, the NUL found in the text and the
                // terminator, so both writes fit even for a text that is a single U+0000.
                FBuf[0] = '\x01'; // no XML name holds it, so the key matches nothing
                FBuf[1] = 0;
            }
            return;
        }
        FBuf[i] = static_cast<char>(s[i]);
    }
    FBuf[n] = 0;
}

// Converts text that is to be stored in the tree. U+0000 is refused because pugixml keeps values
// as NUL-terminated strings, where everything behind it would be lost.
QByteArray ToUtf8Checked(const QString& value)
{
    if (value.contains(QChar(0)))
        RaiseXml(QStringLiteral("XML text cannot hold the character U+0000"));
    return ToUtf8Replacing(value); // a lone surrogate is written as U+FFFD
}

QString FromUtf8(const char* text)
{
    return QString::fromUtf8(text);
}

namespace {

// The first character of an XML name. The colon is accepted, so prefixed names pass as they are.
// The gaps in the ranges are deliberate parts of the XML rule: D7 and F7, for example, are the
// multiplication and division signs, and 37E is the Greek question mark.
bool IsNameStart(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF)
           || (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D)
           || (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF)
           || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// A character after the first: whatever may start a name, and also digits, the hyphen, the dot and
// the combining marks.
bool IsNameChar(char32_t c)
{
    if (IsNameStart(c))
        return true;
    if (c < 0x80)
        return (c >= '0' && c <= '9') || c == '-' || c == '.';
    return c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

} // namespace

// Checks a name by code points, not by UTF-16 units. "a-1" passes; "1a" fails at its first
// character, and the empty name fails as well.
bool IsValidXMLName(QStringView name) noexcept
{
    if (name.isEmpty())
        return false;
    bool first = true;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name[i].unicode();
        // A surrogate pair is joined into one code point and its second half skipped. A half
        // without its partner has no code point and makes the name invalid.
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name[i], name[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(c)) {
            return false;
        }
        if (first ? !IsNameStart(c) : !IsNameChar(c))
            return false;
        first = false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The document's state

TXMLDocument::Impl::ListPos& TXMLDocument::Impl::Pos(PNode parent) noexcept
{
    // Looks up the remembered list position of a parent, or sets one up. A hit gets a new Used
    // stamp from Tick, so the entry with the lowest stamp is the one unused for longest, and a
    // miss overwrites that one. The reference returned stays meaningful only until a lookup for
    // another parent takes over the entry.
    ListPos* oldest = &Cache[0];
    for (ListPos& p : Cache) {
        if (p.Parent == parent) {
            p.Used = ++Tick;
            return p;
        }
        if (p.Used < oldest->Used)
            oldest = &p;
    }
    *oldest = ListPos{parent, nullptr, -1, -1, ++Tick};
    return *oldest;
}

int TXMLDocument::Impl::Count(PNode parent) noexcept
{
    ListPos& p = Pos(parent);
    // A negative count means the children have not been counted yet. The walk also remembers the
    // last child: after counting five children the position is index 4, so reading backwards from
    // the end can start there at once. An empty list leaves the position as it was.
    if (p.Count < 0) {
        int n = 0;
        PNode last = nullptr;
        for (PNode c = FirstChild(parent); c; c = Next(c)) {
            ++n;
            last = c;
        }
        p.Count = n;
        if (last) {
            p.Node = last;
            p.Index = n - 1;
        }
    }
    return p.Count;
}

// Returns the child at index, or null outside the list. Loops that ask for 0, 1, 2 and so on take
// one step per call, because each call starts from the position the one before it left.
PNode TXMLDocument::Impl::At(PNode parent, int index) noexcept
{
    if (index < 0)
        return nullptr;
    ListPos& p = Pos(parent);
    // Once the count is known, an index past the end is answered without a walk.
    if (p.Count >= 0 && index >= p.Count)
        return nullptr;
    // Walk from whichever known position is nearest: the first child, the remembered one, the last.
    const int fromFirst = index;
    // A start that is not known gets the distance INT_MAX and so loses to the first child. With
    // 100 counted children, position 90 remembered and index 95 wanted, the distances are 95, 5
    // and 4, and the walk goes four steps back from the last child.
    const int fromCached = p.Node ? std::abs(index - p.Index) : INT_MAX;
    const int fromLast = p.Count >= 0 ? p.Count - 1 - index : INT_MAX;
    PNode cur;
    int at;
    if (fromFirst <= fromCached && fromFirst <= fromLast) {
        cur = FirstChild(parent);
        at = 0;
    } else if (fromCached <= fromLast) {
        cur = p.Node;
        at = p.Index;
    } else {
        cur = LastChild(parent);
        at = p.Count - 1;
    }
    while (cur && at < index) {
        cur = Next(cur);
        ++at;
    }
    while (cur && at > index) {
        cur = Prev(cur);
        --at;
    }
    if (!cur) {
        // Stepping past the last child leaves its index plus one in at. Asking for index 5 of
        // three children ends with at = 3, which is stored as the count, so the next index out of
        // range needs no walk.
        if (p.Count < 0)
            p.Count = at; // walked off the end: that many children
        return nullptr;
    }
    p.Node = cur;
    p.Index = index;
    return cur;
}

// Gives the index of child under parent, or -1 when it is null, stands under another parent or is
// the holder. These tests come before the lookup, so a question about a foreign node does not push
// a useful entry out of the cache.
int TXMLDocument::Impl::IndexOf(PNode parent, PNode child) noexcept
{
    if (!child || Wrap(child).parent().internal_object() != parent || child == Holder)
        return -1;
    ListPos& p = Pos(parent);
    // A loop that gets nodes through At and then asks for their index is answered here. Otherwise
    // the list is walked from its start and the place found is remembered for the next call.
    if (p.Node == child)
        return p.Index;
    int i = 0;
    for (PNode c = FirstChild(parent); c; c = Next(c), ++i)
        if (c == child) {
            p.Node = c;
            p.Index = i;
            return i;
        }
    return -1;
}

// Finds the first child element with this name, or null. Names are compared byte by byte, so case
// counts and name must be UTF-8 as Utf8Key builds it. Text, comments and other kinds are passed
// over.
PNode TXMLDocument::Impl::FindElement(PNode parent, const char* name) const noexcept
{
    if (!parent)
        return nullptr;
    for (PNode c = FirstChild(parent); c; c = Next(c)) {
        const pugi::xml_node n = Wrap(c);
        if (n.type() == pugi::node_element && std::strcmp(n.name(), name) == 0)
            return c;
    }
    return nullptr;
}

// Returns the element that takes in nodes created but not yet placed, making it on first use. A
// pugixml node has to live in some tree, so such nodes hang here; saving leaves the holder out
// through the Skip option.
PNode TXMLDocument::Impl::EnsureHolder()
{
    if (!Holder) {
        pugi::xml_node h = Doc.append_child(pugi::node_element);
        h.set_name("#detached"); // not an XML name, so no lookup can match it
        Holder = h.internal_object();
        Touch();
    }
    return Holder;
}

PNode TXMLDocument::Impl::DocumentElement() const noexcept
{
    for (PNode c = FirstChild(Doc.internal_object()); c; c = Next(c))
        if (Wrap(c).type() == pugi::node_element)
            return c;
    return nullptr;
}

// Returns the declaration, or an empty handle. pugixml answers reads on an empty handle with empty
// values, so callers may ask it for attributes without testing it first.
pugi::xml_node TXMLDocument::Impl::Declaration() const noexcept
{
    for (PNode c = FirstChild(Doc.internal_object()); c; c = Next(c))
        if (Wrap(c).type() == pugi::node_declaration)
            return Wrap(c);
    return {};
}

// Raises an error if a node of this type may not stand under parent. It runs before the tree is
// changed, so a refused node leaves the document as it was. Comments and processing instructions
// are accepted at both levels.
void TXMLDocument::Impl::CheckChildAllowed(PNode parent, pugi::xml_node_type type, PNode replacing) const
{
    const pugi::xml_node_type pt = Wrap(parent).type();
    if (pt != pugi::node_element && pt != pugi::node_document)
        RaiseXml(QStringLiteral("A node of type \"%1\" cannot hold child nodes")
                     .arg(XmlAccess::Make(parent, nullptr).NodeName()));
    if (type == pugi::node_document)
        RaiseXml(QStringLiteral("A document node cannot be added to another node"));
    if (pt == pugi::node_document) {
        if (type == pugi::node_pcdata || type == pugi::node_cdata)
            RaiseXml(QStringLiteral("Text is not allowed at the top level of an XML document"));
        if (type == pugi::node_element) {
            const PNode current = DocumentElement();
            // An existing top-level element is no obstacle if it is the one passed as replacing,
            // since it is about to be removed or is itself the node being moved.
            if (current && current != replacing)
                RaiseXml(QStringLiteral("Only one top level element is allowed in an XML document"));
        }
    } else if (type == pugi::node_declaration || type == pugi::node_doctype) {
        RaiseXml(QStringLiteral("A declaration or DOCTYPE belongs to the top level of the document"));
    }
}

// Puts node under parent, in front of before, or at the end when before is null. A node of this
// document is moved, a node of another one is copied with its subtree and stays where it was.
// Callers must go on with the returned node, since after a copy it is not the one passed in.
PNode TXMLDocument::Impl::Place(PNode parent, PNode before, const TXMLNode& node, PNode replacing)
{
    const PNode raw = XmlAccess::Raw(node);
    if (!parent)
        RaiseXml(QStringLiteral("Cannot add a child to a null node"));
    if (!raw)
        RaiseXml(QStringLiteral("Cannot add a null node"));
    const pugi::xml_node src = Wrap(raw);
    TXMLDocument* const srcDoc = XmlAccess::Doc(node);
    const bool same = srcDoc && &XmlAccess::D(srcDoc) == this;
    // When no replacement is named, a node of this document stands in for it. Otherwise moving the
    // document element among the top-level comments would be refused as adding a second element.
    CheckChildAllowed(parent, src.type(), replacing ? replacing : same ? raw : nullptr);
    // A node placed in front of itself is already where it belongs.
    if (before == raw)
        return raw;
    pugi::xml_node p = Wrap(parent);
    if (!before && parent == Doc.internal_object())
        before = Holder; // the holder stays the last child
    pugi::xml_node placed;
    if (same) {
        if (raw == Holder)
            RaiseXml(QStringLiteral("Cannot add this node"));
        // pugixml gives back an empty node when the target lies inside the moved node, which would
        // cut the branch off from the tree; the test below turns that into an error.
        placed = before ? p.insert_move_before(src, Wrap(before)) : p.append_move(src);
        if (!placed)
            RaiseXml(QStringLiteral("A node cannot be moved into itself or its own descendants"));
    } else {
        placed = before ? p.insert_copy_before(src, Wrap(before)) : p.append_copy(src);
        if (!placed)
            RaiseXml(QStringLiteral("Cannot copy the node \"%1\" into the document").arg(node.NodeName()));
    }
    Touch();
    return placed.internal_object();
}

void TXMLDocument::Impl::Reset() noexcept
{
    // The tree goes before the buffer, because after an in-place parse its names and values point
    // into that buffer. The holder was part of the tree, so its pointer must be dropped too. The
    // auto-create and auto-indent options are not reset here.
    Doc.reset();
    Buffer = QByteArray();
    Holder = nullptr;
    Touch();
}

// ---------------------------------------------------------------------------------------------
// Loading

namespace {

// Raises the parser's failure, or a second top-level element, and leaves the document empty.
void CheckParsed(TXMLDocument::Impl& d, const pugi::xml_parse_result& r,
                 const std::function<QByteArray()>& pristine, const QString& where)
{
    QString problem;
    qsizetype offset = 0;
    if (!r) {
        problem = QString::fromLatin1(r.description());
        offset = r.offset;
    } else {
        // pugixml accepts several top-level elements, so the count is made here. The loop stops at
        // the second one, whose place goes into the message.
        int elements = 0;
        for (pugi::xml_node c = d.Doc.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && ++elements == 2) {
                problem = QStringLiteral("Only one top level element is allowed in an XML document");
                offset = c.offset_debug() > 0 ? c.offset_debug() - 1 : 0;
                break;
            }
    }
    if (problem.isEmpty())
        return;
    // Emptied before the throw, so that a caller who catches the error does not find a partly
    // parsed tree. The source is fetched through pristine only on this path, and a document that
    // parses well does not pay for a second conversion.
    d.Reset();
    // The parse wrote into the buffer; positions are counted on a fresh copy of the source.
    const QString at = Position(pristine(), offset);
    throw EQvError(where.isEmpty() ? QStringLiteral("XML parse error at %1: %2").arg(at, problem)
                                   : QStringLiteral("XML parse error in \"%1\" at %2: %3").arg(where, at, problem));
}

void ParseInto(TXMLDocument::Impl& d, QByteArray utf8, const std::function<QByteArray()>& pristine,
               const QString& where)
{
    // The old tree must go before its buffer is replaced. The new buffer is then kept in the
    // document for as long as the tree, since the in-place parse makes the nodes refer to it
    // instead of copying their texts.
    d.Reset();
    d.Buffer = std::move(utf8);
    char* data = d.Buffer.data(); // detaches a buffer shared with the caller
    CheckParsed(d,
                d.Doc.load_buffer_inplace(data, static_cast<size_t>(d.Buffer.size()), kParseOptions,
                                          pugi::encoding_utf8),
                pristine, where);
}

} // namespace

TXMLDocument::TXMLDocument() : d(std::make_unique<Impl>()) {}

TXMLDocument::~TXMLDocument() = default;

void TXMLDocument::LoadFromXML(const QString& text)
{
    // The text is already decoded, so an encoding named in its declaration does not affect
    // reading. It stays in the tree and decides the bytes when the document is saved.
    ParseInto(*d, text.toUtf8(), [&] { return text.toUtf8(); }, QString());
}

void TXMLDocument::LoadFromXML(const QByteArray& bytes)
{
    // Reset comes before the conversion because SourceToUtf8 raises on an unsupported encoding;
    // without it the document would then still hold its former content.
    d->Reset();
    ParseInto(*d, SourceToUtf8(bytes), [&] { return SourceToUtf8(bytes); }, QString());
}

void TXMLDocument::LoadFromUtf8(QByteArrayView text)
{
    // The caller vouches for UTF-8, so marks of other encodings and the declared name are not
    // looked at. Only text with invalid sequences is decoded into a new buffer, and a failure's
    // position is counted on that decoded form, which is what the parser saw.
    if (!text.isValidUtf8()) {
        auto decoded = [text] { return ValidUtf8(text); };
        ParseInto(*d, decoded(), decoded, QString());
        return;
    }
    // The parser reads a copy of its own, so the text stays as it was for the position of a failure.
    d->Reset();
    CheckParsed(*d,
                d->Doc.load_buffer(text.data(), static_cast<size_t>(text.size()), kParseOptions, pugi::encoding_utf8),
                [&] { return text.toByteArray(); }, QString());
}

void TXMLDocument::LoadFromFile(const QString& path)
{
    d->Reset(); // a file that cannot be read leaves the document empty too
    LoadFromFile(path, ReadFile(path));
}

// Parses content that was already read, so no file access is needed when it is well formed. The
// path names the source in messages and serves to read the file again for the position of a parse
// error, as content has been moved into the parser's buffer by then.
void TXMLDocument::LoadFromFile(const QString& path, QByteArray content)
{
    d->Reset();
    ParseInto(*d, SourceToUtf8(std::move(content)), [&] { return SourceToUtf8(ReadFile(path)); }, path);
}

// ---------------------------------------------------------------------------------------------
// Saving

QString TXMLDocument::XML() const
{
    std::string out;
    XmlWriteOptions o;
    // Nodes made by CreateNode and not yet placed hang under the holder; leaving it out keeps them
    // from showing up in the text. The charset option is left alone, as a QString can hold every
    // character.
    o.Skip = d->Holder;
    WriteXml(out, d->Doc, o);
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

QString TXMLDocument::FormattedXML() const
{
    std::string out;
    XmlWriteOptions o;
    o.Formatted = true;
    o.Skip = d->Holder;
    WriteXml(out, d->Doc, o);
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

namespace {

// The document written out as SaveToBytes writes it, indented or compact.
QByteArray SavedBytes(const TXMLDocument& doc, bool formatted)
{
    // The cast only serves the accessor's signature; the document is read and not changed here.
    const TXMLDocument::Impl& d = XmlAccess::D(const_cast<TXMLDocument*>(&doc));
    const QString name = doc.Encoding();
    // A document without a declared encoding gives the empty name, which maps to UTF-8.
    const TextEncoding enc = EncodingFromName(name.toLatin1());
    XmlWriteOptions o;
    o.Formatted = formatted;
    o.Skip = d.Holder;
    switch (enc) {
    case TextEncoding::Cp1252:
        // The writer is told the limited charset before it produces the text, since the conversion
        // to bytes happens only after the whole text is written. The Unicode encodings keep the
        // default.
        o.Charset = XmlCharset::Cp1252;
        break;
    case TextEncoding::Latin1:
        o.Charset = XmlCharset::Latin1;
        break;
    case TextEncoding::Ascii:
        o.Charset = XmlCharset::Ascii;
        break;
    case TextEncoding::Unknown:
        // Raised before anything is written. An unknown name can get here because SetEncoding
        // stores whatever name it is given.
        RaiseXml(QStringLiteral("Cannot save an XML document in the encoding \"%1\"").arg(name));
    default:
        break;
    }
    std::string out;
    WriteXml(out, d.Doc, o);
    const QByteArrayView utf8(out.data(), static_cast<qsizetype>(out.size()));
    auto encodeWith = [&](QStringConverter::Encoding e) {
        // The 16-bit and 32-bit forms get a byte order mark, which DetectEncoding looks for first
        // when the bytes are loaded again. UTF-8 output gets none from this function.
        QStringEncoder encoder(e, QStringConverter::Flag::WriteBom);
        return QByteArray(encoder.encode(QString::fromUtf8(utf8)));
    };
    switch (enc) {
    case TextEncoding::Utf16LE:
        return encodeWith(QStringConverter::Utf16LE);
    case TextEncoding::Utf16BE:
        return encodeWith(QStringConverter::Utf16BE);
    case TextEncoding::Utf32LE:
        return encodeWith(QStringConverter::Utf32LE);
    case TextEncoding::Utf32BE:
        return encodeWith(QStringConverter::Utf32BE);
    case TextEncoding::Cp1252:
        return ToCp1252(QString::fromUtf8(utf8));
    case TextEncoding::Latin1:
    // ASCII characters have the same bytes in Latin-1, so one conversion serves both.
    case TextEncoding::Ascii:
        return QString::fromUtf8(utf8).toLatin1();
    default:
        return utf8.toByteArray();
    }
}

} // namespace

QByteArray TXMLDocument::SaveToBytes() const
{
    return SavedBytes(*this, d->AutoIndent);
}

// Indents whatever the auto-indent option says, and leaves that option as it is; SaveToBytes
// follows it.
QByteArray TXMLDocument::SaveIndentedToBytes() const
{
    return SavedBytes(*this, true);
}

void TXMLDocument::SaveToFile(const QString& path) const
{
    // The bytes are made before the file is opened, so a document that cannot be saved in its
    // encoding raises an error while the existing file is still untouched.
    const QByteArray bytes = SaveToBytes();
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // write normally leaves the old content in place.
    QSaveFile f(path);
    f.setDirectWriteFallback(true); // a folder we may write files in but not create them
    if (!f.open(QIODevice::WriteOnly))
        RaiseXml(QStringLiteral("Cannot create the file \"%1\": %2").arg(path, f.errorString()));
    // Both results count: a full disk may show up as a short write or only when commit flushes the
    // data.
    if (f.write(bytes) != bytes.size() || !f.commit())
        RaiseXml(QStringLiteral("Cannot write the file \"%1\": %2").arg(path, f.errorString()));
}

// ---------------------------------------------------------------------------------------------
// Options, declaration, document element

bool TXMLDocument::NodeAutoCreate() const noexcept
{
    return d->AutoCreate;
}

void TXMLDocument::SetNodeAutoCreate(bool value) noexcept
{
    d->AutoCreate = value;
}

bool TXMLDocument::NodeAutoIndent() const noexcept
{
    return d->AutoIndent;
}

void TXMLDocument::SetNodeAutoIndent(bool value) noexcept
{
    d->AutoIndent = value;
}

// The document node as a handle. The const_cast is needed because handles hold a changeable
// document, so a const document still gives out nodes through which it can be edited.
TXMLNode TXMLDocument::Node() const noexcept
{
    return TXMLNode(d->Doc.internal_object(), const_cast<TXMLDocument*>(this));
}

TXMLNodeList TXMLDocument::ChildNodes() const noexcept
{
    return TXMLNodeList(d->Doc.internal_object(), const_cast<TXMLDocument*>(this));
}

TXMLNode TXMLDocument::DocumentElement() const
{
    return XmlAccess::Make(d->DocumentElement(), const_cast<TXMLDocument*>(this));
}

// Replaces the document element; a null node removes it and gives a null node back. An element
// from another document is copied in, so the returned node is the one that belongs to this
// document.
TXMLNode TXMLDocument::SetDocumentElement(const TXMLNode& node)
{
    const PNode old = d->DocumentElement();
    if (node.IsNull()) {
        if (old) {
            d->Doc.remove_child(Wrap(old));
            d->Touch();
        }
        return {};
    }
    if (XmlAccess::Raw(node) == old)
        return node;
    if (node.NodeType() != ntElement)
        RaiseXml(QStringLiteral("The document element must be an element"));
    // Place the new element where the old one stood (the new one may be inside the old one).
    const PNode placed = d->Place(d->Doc.internal_object(), old, node, old);
    // The old element goes last. pugixml frees a removed node with its whole subtree, so removing
    // it first would destroy a new element that was still inside it.
    if (old) {
        d->Doc.remove_child(Wrap(old));
        d->Touch();
    }
    return XmlAccess::Make(placed, this);
}

// Starts a new empty document element in place of the old one, whose subtree is freed. The name is
// checked first, so an invalid one leaves the old content standing.
TXMLNode TXMLDocument::CreateDocumentElement(const QString& name)
{
    if (!IsValidXMLName(name))
        RaiseInvalidName(name);
    const Utf8Key key(name);
    const PNode old = d->DocumentElement();
    // The new element takes the old one's place among the top-level comments and instructions. If
    // there was none it goes in front of the holder, which must stay the last child, or to the
    // end.
    pugi::xml_node e = old ? d->Doc.insert_child_before(pugi::node_element, Wrap(old))
                           : (d->Holder ? d->Doc.insert_child_before(pugi::node_element, Wrap(d->Holder))
                                        : d->Doc.append_child(pugi::node_element));
    e.set_name(key.c_str());
    if (old)
        d->Doc.remove_child(Wrap(old));
    d->Touch();
    return XmlAccess::Make(e.internal_object(), this);
}

TXMLNode TXMLDocument::AddChild(const QString& name)
{
    return Node().AddChild(name);
}

// Makes a node that belongs to this document but has no place in it yet. It waits under the holder
// and is not saved; because it is in the same document, Place later moves it and does not copy it.
TXMLNode TXMLDocument::CreateNode(const QString& nameOrText, TNodeType type)
{
    pugi::xml_node holder = Wrap(d->EnsureHolder());
    pugi::xml_node n;
    switch (type) {
    case ntElement: {
        // Names and texts are checked before the node is appended, so a refused one leaves nothing
        // behind under the holder.
        if (!IsValidXMLName(nameOrText))
            RaiseInvalidName(nameOrText);
        const Utf8Key key(nameOrText);
        n = holder.append_child(pugi::node_element);
        n.set_name(key.c_str());
        break;
    }
    case ntText:
    case ntCData:
    case ntComment: {
        const QByteArray value = ToUtf8Checked(nameOrText);
        // XML does not allow "--" inside a comment, and a final "-" would run into the closing
        // "-->". Escaping does not work in comments, so such a text is refused.
        if (type == ntComment && (value.contains("--") || value.endsWith('-')))
            RaiseXml(QStringLiteral("A comment cannot hold \"--\" or end with \"-\""));
        n = holder.append_child(type == ntText    ? pugi::node_pcdata
                                : type == ntCData ? pugi::node_cdata
                                                  : pugi::node_comment);
        n.set_value(value.constData(), static_cast<size_t>(value.size()));
        break;
    }
    default:
        RaiseXml(QStringLiteral("Cannot create a node of type %1").arg(int(type)));
    }
    return XmlAccess::Make(n.internal_object(), this);
}

// The encoding named in the declaration, or an empty text when there is no declaration or it names
// none. Saving treats the empty text as UTF-8.
QString TXMLDocument::Encoding() const
{
    return FromUtf8(d->Declaration().attribute("encoding").value());
}

QString TXMLDocument::Version() const
{
    return FromUtf8(d->Declaration().attribute("version").value());
}

namespace {

// Sets or removes a declaration pseudo-attribute, keeping the order version, encoding, standalone.
void SetDeclarationAttribute(TXMLDocument::Impl& d, const char* name, const QString& value)
{
    pugi::xml_node decl = d.Declaration();
    if (!decl) {
        // There is nothing to remove, and clearing a value should not bring a declaration into
        // being.
        if (value.isEmpty())
            return;
        // XML wants the declaration in front of everything else and requires a version in it.
        // Setting the encoding to UTF-8 on a new document thus gives version="1.0" first and the
        // encoding after it.
        decl = d.Doc.prepend_child(pugi::node_declaration);
        decl.append_attribute("version").set_value("1.0");
        d.Touch();
    }
    if (value.isEmpty()) {
        // Only the attribute is removed; the declaration and its other attributes stay.
        decl.remove_attribute(name);
        return;
    }
    pugi::xml_attribute a = decl.attribute(name);
    if (!a) {
        // A new attribute goes behind its predecessor: the encoding after the version, standalone
        // after the encoding or, without one, after the version. The version itself, or an
        // attribute whose predecessors are missing, goes to the front. An attribute already there
        // keeps its place and only changes its value.
        const bool isVersion = std::strcmp(name, "version") == 0;
        pugi::xml_attribute after = isVersion ? pugi::xml_attribute() : decl.attribute("version");
        if (!isVersion && std::strcmp(name, "standalone") == 0 && decl.attribute("encoding"))
            after = decl.attribute("encoding");
        a = after ? decl.insert_attribute_after(name, after) : decl.prepend_attribute(name);
    }
    const QByteArray v = ToUtf8Checked(value);
    a.set_value(v.constData(), static_cast<size_t>(v.size()));
}

} // namespace

// The name is stored as given and not compared with the supported encodings here; saving does
// that.
void TXMLDocument::SetEncoding(const QString& value)
{
    SetDeclarationAttribute(*d, "encoding", value);
}

void TXMLDocument::SetVersion(const QString& value)
{
    SetDeclarationAttribute(*d, "version", value);
}

bool TXMLDocument::IsEmpty() const
{
    return d->FirstChild(d->Doc.internal_object()) == nullptr;
}

void TXMLDocument::Clear()
{
    d->Reset();
}

// ---------------------------------------------------------------------------------------------

IXMLDocument NewXMLDocument(const QString& version)
{
    auto doc = std::make_shared<TXMLDocument>();
    // An empty version leaves the document without a declaration; any other creates one through
    // SetVersion.
    if (!version.isEmpty())
        doc->SetVersion(version);
    return doc;
}

IXMLDocument LoadXMLData(const QString& text)
{
    // A parse error passes through to the caller, and the half-made document is released with it,
    // so a returned document has always been loaded in full.
    auto doc = std::make_shared<TXMLDocument>();
    doc->LoadFromXML(text);
    return doc;
}

IXMLDocument LoadXMLData(const QByteArray& bytes)
{
    // Unlike the text form, this one works out the encoding from the bytes themselves before
    // parsing.
    auto doc = std::make_shared<TXMLDocument>();
    doc->LoadFromXML(bytes);
    return doc;
}

IXMLDocument LoadXMLUtf8(QByteArrayView text)
{
    auto doc = std::make_shared<TXMLDocument>();
    doc->LoadFromUtf8(text);
    return doc;
}

IXMLDocument LoadXMLDocument(const QString& path)
{
    auto doc = std::make_shared<TXMLDocument>();
    doc->LoadFromFile(path);
    return doc;
}

IXMLDocument LoadXMLDocument(const QString& path, QByteArray content)
{
    // The caller's content is taken over and the file is read only if the parse fails, so path
    // should name the file these bytes came from.
    auto doc = std::make_shared<TXMLDocument>();
    doc->LoadFromFile(path, std::move(content));
    return doc;
}
