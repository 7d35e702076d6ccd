/*
 * Holds a WordprocessingML document as two things: the list of package parts as bytes, and the
 * main part parsed into a pugixml tree that the editing functions work on. Loading unpacks the zip
 * into the list and parses the main part; saving writes the tree back over that part, zips the
 * list in memory and renames the result into place. Content can also be queued as ready-made
 * bytes, which skip the tree and are spliced in when the main part is written. The free functions
 * address text by paragraph and by offset into the joined text of its runs, so searching,
 * replacing and deleting share one way of counting. The layout at the end estimates line counts,
 * row heights and page numbers from font sizes and text widths.
 */
#include "DocxDocument.h"

#include "Errors.h"
#include "TextForFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QVarLengthArray>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <zip.h>

namespace qvdocx {

namespace {

// The same path is spelled out in the PartName of kContentTypes and the Target of kRels, so a
// change here has to be made in all three.
const char kMainPart[] = "word/document.xml";
const char kSettingsPart[] = "word/settings.xml";
// Bound to the w prefix on the parts built here. The lookups themselves compare the literal "w:"
// names and do not resolve namespaces, so a document that binds this namespace to another prefix
// has no body for them.
const char kW[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";
const char kRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "</Relationships>";
// One empty paragraph in a body is enough for ParseBody, which refuses a main part without
// w:document and w:body.
const char kDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:body><w:p/></w:body></w:document>";

// Blank texts are content in a document; nothing else is added or dropped.
constexpr unsigned kParse = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration;

QString U(const char* s) { return QString::fromUtf8(s); }
// Element names are compared in place: the walks below test every node against a few short
// names, and a library call per test was most of their cost.
inline bool SameName(const char* a, const char* b)
{
    // When a is the shorter name, its closing zero differs from *b and ends the loop, so neither
    // string is read past its end.
    for (; *b; ++a, ++b)
        if (*a != *b)
            return false;
    // The name must end here too, or "w:pPr" would pass for "w:p".
    return *a == 0;
}

// The properties of a section, table, row or cell: no story's paragraph is inside them, so the
// walks from paragraph to paragraph do not enter them.
inline bool SkippedByStory(const char* name)
{
    return SameName(name, "w:sectPr") || SameName(name, "w:tblPr") || SameName(name, "w:trPr")
           || SameName(name, "w:tcPr");
}

// The type test keeps out a processing instruction of the same name. A null node has an empty
// name, so it is never a match and callers need no test of their own.
bool Is(pugi::xml_node n, const char* name) { return SameName(n.name(), name) && n.type() == pugi::node_element; }

// An attribute's number as pugixml's as_double reads it; a plain run of digits (the usual twips
// and half points) is read without the C library's conversion.
double NumberOf(pugi::xml_attribute a, double absent)
{
    const char* v = a.value();
    // A missing attribute gives the caller's default through as_double.
    if (!a || !*v)
        return a.as_double(absent);
    double x = 0;
    int digits = 0;
    for (const char* c = v; *c; ++c, ++digits) {
        // A sign, a point, a blank or a tenth digit hands the whole value to as_double. Nine
        // digits stay below a thousand million, which a double holds exactly.
        if (*c < '0' || *c > '9' || digits == 9)
            return a.as_double(absent);
        // "240" goes 2, 24, 240.
        x = x * 10 + (*c - '0');
    }
    return x;
}

// Writes straight into the byte array the package takes, without a stream's copy between.
struct TBytesWriter : pugi::xml_writer {
    // A reference, so the array has to outlive the writer.
    QByteArray& Out;
    explicit TBytesWriter(QByteArray& out) : Out(out) {}
    void write(const void* data, std::size_t size) override
    {
        // Appends, so what the array already holds stays in front; the queued content grows this
        // way, one piece after another.
        Out.append(static_cast<const char*>(data), qsizetype(size));
    }
};

QByteArray Serialise(const pugi::xml_document& d)
{
    QByteArray bytes;
    TBytesWriter w(bytes);
    // Raw format adds no indentation or line breaks. They would be read back as text nodes, since
    // kParse keeps blank texts.
    d.save(w, "", pugi::format_raw, pugi::encoding_utf8);
    return bytes;
}

// How the walks over a paragraph's texts take a child: as a text, as a container searched for
// texts, or not at all (nested paragraphs of text boxes and the property elements). Only
// elements have children, so searching any other node finds nothing, as skipping it does.
enum class TTextRole { Text, Inner, None };
inline TTextRole TextRole(pugi::xml_node c)
{
    const char* name = c.name();
    if (SameName(name, "w:t"))
        return c.type() == pugi::node_element ? TTextRole::Text : TTextRole::None;
    if (SameName(name, "w:p") || SameName(name, "w:pPr") || SameName(name, "w:rPr"))
        return TTextRole::None;
    // Runs land here, and so does whatever wraps runs, such as a hyperlink, so text inside a
    // wrapper counts as the paragraph's own.
    return TTextRole::Inner;
}

// The w:t nodes of a paragraph in order (not those of nested paragraphs of text boxes).
using TTextNodes = QVarLengthArray<pugi::xml_node, 8>;
// The order of the list is document order, which Replace relies on to turn an offset into a text
// node and a place in it.
void CollectTexts(pugi::xml_node n, TTextNodes& out)
{
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        const TTextRole role = TextRole(c);
        if (role == TTextRole::Text)
            out.push_back(c);
        else if (role == TTextRole::Inner)
            CollectTexts(c, out);
    }
}

// The same texts as CollectTexts, appended in order without a list between.
void AppendTexts(pugi::xml_node n, QString& out)
{
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        const TTextRole role = TextRole(c);
        if (role == TTextRole::Text) {
            // The first text is the paragraph's text so far, without a copy into it.
            if (out.isEmpty())
                out = QString::fromUtf8(c.text().get());
            else
                out += QString::fromUtf8(c.text().get());
        } else if (role == TTextRole::Inner) {
            // The same string is passed down, so an inner text lands between the texts before and
            // after its container.
            AppendTexts(c, out);
        }
    }
}

// Whether the texts AppendTexts joins hold a "~".
bool HasTilde(pugi::xml_node n)
{
    // Takes the children by the same roles as AppendTexts. If the two differed, the scan could
    // pass over a paragraph that does hold a placeholder.
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        const TTextRole role = TextRole(c);
        if (role == TTextRole::Text) {
            if (std::strchr(c.text().get(), '~'))
                return true;
        } else if (role == TTextRole::Inner && HasTilde(c)) {
            return true;
        }
    }
    return false;
}

QString TextOf(pugi::xml_node t) { return QString::fromUtf8(t.text().get()); }
int SetTextOf(pugi::xml_node t, const QString& s) { return SetRunText(t, s); }

// Decides where a placeholder ends: in "~name_1." the underscore and the digit belong to it and
// the full stop does not.
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

} // namespace

// --- text of a run ---------------------------------------------------------------------------------

TTextChar TextCharKind(char16_t c)
{
    // Surrogate halves count as plain here; whether they pair up is a separate question, which
    // TContentForm::Fits asks as well.
    if (c >= 0x20 && c != 0xFFFE && c != 0xFFFF)
        return TTextChar::Plain;
    switch (c) {
    case u'\t':
        return TTextChar::Tab;
    case u'\n':
    case u'\r':
    // A vertical tab is taken as a line break too.
    case u'\v':
        return TTextChar::Break;
    default:
        // The other control characters, and U+FFFE and U+FFFF, have no place in XML 1.0 text.
        return TTextChar::Dropped;
    }
}

bool HoldsSpecialChars(const QString& text)
{
    for (const QChar ch : text)
        if (TextCharKind(ch.unicode()) != TTextChar::Plain)
            return true;
    return false;
}

// Puts the text into t and, for tabs and breaks, into new siblings after it, and returns how many
// plain UTF-16 units were kept. "a\tb" leaves "a" in t, then a w:tab, then a new w:t with "b", and
// returns 2.
int SetRunText(pugi::xml_node t, const QString& text)
{
    // Without xml:space="preserve" a word processor may drop blanks at the ends of the text. An
    // attribute already there is left as it is.
    auto preserve = [](pugi::xml_node n) {
        if (!n.attribute("xml:space"))
            n.append_attribute("xml:space") = "preserve";
    };
    // The usual case: the text fits in the one node and every unit of it counts as kept.
    if (!HoldsSpecialChars(text)) {
        t.text().set(ToUtf8Replacing(text).constData());
        preserve(t);
        return int(text.size());
    }
    // A tab is a w:tab and a line break a w:br, each between the texts, as a word processor
    // writes them; a CR LF pair is one break. What XML cannot hold is left out.
    QString piece;
    int kept = 0;
    // The node the next one goes after. It moves on with each insertion, otherwise the pieces
    // would end up in reverse order.
    pugi::xml_node last = t;
    bool first = true;
    auto flush = [&] {
        // The first piece is written even when empty, because t still holds the old text: "\tx"
        // empties t, then adds the w:tab and a w:t with "x". Later empty pieces add no node, so
        // two tabs in a row have nothing between them.
        if (first) {
            t.text().set(ToUtf8Replacing(piece).constData());
            preserve(t);
            first = false;
        } else if (!piece.isEmpty()) {
            last = t.parent().insert_child_after("w:t", last);
            last.append_attribute("xml:space") = "preserve";
            last.text().set(ToUtf8Replacing(piece).constData());
        }
        kept += int(piece.size());
        piece.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        switch (TextCharKind(c)) {
        case TTextChar::Plain:
            piece += QChar(c);
            break;
        case TTextChar::Dropped:
            break;
        case TTextChar::Tab:
        case TTextChar::Break:
            // What was gathered so far has to be in the tree before the tab or break, since the
            // new element goes after the last node.
            flush();
            // Skips the LF of a CR LF pair, so that it does not give a second w:br.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            last = t.parent().insert_child_after(c == u'\t' ? "w:tab" : "w:br", last);
            break;
        }
    }
    // Writes what follows the last tab or break. For a text without either, made up of dropped
    // characters and plain ones, this is the first flush and the one that fills t.
    flush();
    return kept;
}

// --- package -------------------------------------------------------------------------------------

TDocxDocument::TDocxDocument() : FXml(std::make_unique<pugi::xml_document>()) {}
TDocxDocument::~TDocxDocument() = default;
// The tree has to exist before the assignment, which copies into it.
TDocxDocument::TDocxDocument(const TDocxDocument& other) : FXml(std::make_unique<pugi::xml_document>())
{
    *this = other;
}
// Copies deeply, so the two documents share no nodes. Node handles taken from the target before
// the assignment are void after it.
TDocxDocument& TDocxDocument::operator=(const TDocxDocument& other)
{
    // The reset below empties the target before it copies, so assigning a document to itself would
    // lose its content.
    if (this == &other)
        return *this;
    FParts = other.FParts;
    FXml->reset(*other.FXml);
    FFileName = other.FFileName;
    FProtect = other.FProtect;
    FLater = other.FLater;
    return *this;
}

void TDocxDocument::ParseBody(const QByteArray& bytes)
{
    // load_buffer parses a copy of the bytes, so the part in FParts stays as it was read. The
    // previous tree is gone, and node handles into it with it.
    const pugi::xml_parse_result r = FXml->load_buffer(bytes.constData(), std::size_t(bytes.size()), kParse);
    // Well-formed XML is not enough: the other methods start from w:body, so a main part without
    // one is refused here.
    if (!r || !Body())
        throw EQvError(QStringLiteral("The document ") + FFileName + QStringLiteral(" has no readable body"));
}

namespace {

struct TZipDiscard {
    // Closes the archive without writing anything back, which is all that reading needs.
    void operator()(zip_t* z) const { zip_discard(z); }
};

[[noreturn]] void PartTooLarge(const QString& part, const QString& fileName, qint64 maxBytes)
{
    throw EQvError(QStringLiteral("The part ") + part + QStringLiteral(" of the document ") + fileName
                   + QStringLiteral(" unpacks to more than ") + QString::number(maxBytes)
                   + QStringLiteral(" bytes, which is more than can be read."));
}

[[noreturn]] void DocumentTooLarge(const QString& fileName, qint64 maxBytes)
{
    throw EQvError(QStringLiteral("The document ") + fileName + QStringLiteral(" unpacks to more than ")
                   + QString::number(maxBytes) + QStringLiteral(" bytes, which is more than can be read."));
}

// Reads entry i into data by streaming, never trusting its stated size for the memory it takes;
// total counts the bytes of the whole package read so far. False when libzip cannot read it.
bool ReadEntry(zip_t* z, zip_uint64_t i, const QString& part, const QString& fileName, const TDocxLimits& limits,
               zip_uint64_t statedSize, qint64& total, QByteArray& data)
{
    // A part of the usual size is read into one allocation; a larger one grows as it is read.
    data.reserve(qsizetype(std::min<zip_uint64_t>(statedSize, 1024 * 1024)));
    zip_file_t* f = zip_fopen_index(z, i, 0);
    if (!f)
        return false;
    // Closes the entry on every way out, including the exceptions thrown below for a part or
    // document that is too large.
    const std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> close(f, zip_fclose);
    char buffer[65536];
    for (;;) {
        const zip_int64_t got = zip_fread(f, buffer, sizeof buffer);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        // Checked before the bytes are appended, so data stays within the limit whatever size the
        // entry states. With a limit of 100000 and two full reads, the first 65536 bytes go in and
        // the second read, which would make 131072, throws.
        if (data.size() + got > limits.MaxPartBytes)
            PartTooLarge(part, fileName, limits.MaxPartBytes);
        total += got;
        // The sum over all entries has its own limit, since many parts that each pass can still be
        // too much together.
        if (total > limits.MaxDocumentBytes)
            DocumentTooLarge(fileName, limits.MaxDocumentBytes);
        data.append(buffer, qsizetype(got));
    }
}

} // namespace

// Works in three passes: the stated sizes are checked, the entries are unpacked, then the main
// part is looked up and parsed. The parts are gathered in a local list and reach the document only
// when all could be read.
void TDocxDocument::Load(const QString& fileName, const TDocxLimits& limits)
{
    // Set before anything can fail, as ParseBody names this file in its error.
    FFileName = fileName;
    // State of an earlier document is dropped first, queued content and the protection flag
    // included, so none of it can be written into the new one.
    FParts.clear();
    FProtect = false;
    FLater.clear();
    int error = 0;
    const std::unique_ptr<zip_t, TZipDiscard> z(zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &error));
    if (!z)
        throw EQvError(QStringLiteral("Cannot open the document ") + fileName);
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    // libzip gives a negative count for an archive it cannot use; the vector then stays empty
    // instead of getting a huge size.
    std::vector<zip_stat_t> entries(std::size_t(std::max<zip_int64_t>(n, 0)));
    bool ok = true;
    // The stated sizes first: a package that claims too much is refused before anything is read.
    zip_uint64_t stated = 0;
    for (zip_int64_t i = 0; i < n && ok; ++i) {
        zip_stat_t& st = entries[std::size_t(i)];
        zip_stat_init(&st);
        ok = zip_stat_index(z.get(), zip_uint64_t(i), 0, &st) == 0;
        // An entry without a stated size passes here and is bounded while it is streamed. A failed
        // stat ends the loop through ok and is reported below.
        if (!ok || !(st.valid & ZIP_STAT_SIZE))
            continue;
        if (st.size > zip_uint64_t(limits.MaxPartBytes))
            PartTooLarge(QString::fromUtf8(st.name), fileName, limits.MaxPartBytes);
        // Each size added has passed the part limit, and the sum is tested after every addition,
        // so it is stopped long before it could wrap around.
        stated += st.size;
        if (stated > zip_uint64_t(limits.MaxDocumentBytes))
            DocumentTooLarge(fileName, limits.MaxDocumentBytes);
    }
    std::vector<std::pair<QString, QByteArray>> parts;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < n && ok; ++i) {
        // The name points into the archive's memory, so it is copied into a QString while the
        // archive is open.
        const zip_stat_t& st = entries[std::size_t(i)];
        const QString name = QString::fromUtf8(st.name);
        QByteArray data;
        ok = ReadEntry(z.get(), zip_uint64_t(i), name, fileName, limits, (st.valid & ZIP_STAT_SIZE) ? st.size : 0,
                       total, data);
        // The order of the package is kept, and SaveAs writes the parts in that same order.
        parts.emplace_back(name, std::move(data));
    }
    // This is what tells a document from some other zip archive: without word/document.xml it is
    // refused.
    const auto main = std::find_if(parts.begin(), parts.end(), [](const auto& p) { return p.first == U(kMainPart); });
    if (!ok || main == parts.end())
        throw EQvError(QStringLiteral("The file ") + fileName + QStringLiteral(" is not an Office Open XML document"));
    // An index instead of the iterator, because the list changes owner on the next line.
    const std::size_t mainAt = std::size_t(main - parts.begin());
    FParts = std::move(parts);
    ParseBody(FParts[mainAt].second);
}

// Looks for the main part's name in the zip directory and unpacks nothing, so a true answer does
// not promise that Load will succeed.
bool TDocxDocument::IsDocx(const QString& fileName)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &error);
    if (!z)
        return false;
    const bool found = zip_name_locate(z, kMainPart, 0) >= 0;
    zip_discard(z);
    return found;
}

// Makes the smallest package that Load would take back: content types, the package relationship
// and a main part. There is no settings part and no word/_rels/document.xml.rels; SetPrimaryFooter
// and SaveAs add them when needed.
void TDocxDocument::NewEmpty()
{
    FFileName.clear();
    FProtect = false;
    FLater.clear();
    FParts = {{U("[Content_Types].xml"), QByteArray(kContentTypes)},
              {U("_rels/.rels"), QByteArray(kRels)},
              {U(kMainPart), QByteArray(kDocument)}};
    // The tree is parsed from the same bytes that were stored as the part, so the two agree from
    // the start.
    ParseBody(QByteArray(kDocument));
}

// A missing level gives a null node, and pugixml's calls on a null node do nothing, so this can be
// asked of any tree.
pugi::xml_node TDocxDocument::Body() const { return FXml->child("w:document").child("w:body"); }

// The section properties that close the body, or a null node. Section properties inside a
// paragraph's w:pPr end an earlier section and are not meant here.
pugi::xml_node TDocxDocument::SectPr() const
{
    pugi::xml_node last = Body().last_child();
    // Comments and blank texts may follow the last element and are stepped over.
    while (last && last.type() != pugi::node_element)
        last = last.previous_sibling();
    return Is(last, "w:sectPr") ? last : pugi::xml_node();
}

// Returns the body's children as the top level of a new document, which serves as a bare
// container: it may hold many roots and has no w:body. PasteAtEnd and PasteBefore take it in that
// form.
std::unique_ptr<pugi::xml_document> TDocxDocument::CopyContent() const
{
    auto d = std::make_unique<pugi::xml_document>();
    const pugi::xml_node sect = SectPr();
    // Without section properties sect is null, no child equals it, and every child is copied.
    for (pugi::xml_node c = Body().first_child(); c; c = c.next_sibling())
        if (c != sect)
            d->append_copy(c);
    return d;
}

// New content goes in front of the final section properties. They have to stay the last element,
// or SectPr would no longer find them.
void TDocxDocument::PasteAtEnd(const pugi::xml_document& content)
{
    const pugi::xml_node sect = SectPr();
    pugi::xml_node body = Body();
    for (pugi::xml_node c = content.first_child(); c; c = c.next_sibling()) {
        // Inserting each copy before the same node keeps the copies in their own order.
        if (sect)
            body.insert_copy_before(c, sect);
        else
            body.append_copy(c);
    }
}

// Does the work of CopyContent and PasteAtEnd together without the document between. The other
// document has to be a different one: on its own body the loop would go on to meet the copies it
// has just added.
void TDocxDocument::PasteContentOf(const TDocxDocument& other)
{
    const pugi::xml_node sect = SectPr(), otherSect = other.SectPr();
    pugi::xml_node body = Body();
    for (pugi::xml_node c = other.Body().first_child(); c; c = c.next_sibling()) {
        if (c == otherSect)
            continue;
        if (sect)
            body.insert_copy_before(c, sect);
        else
            body.append_copy(c);
    }
}

// The node given has to be a direct child of the body; pugixml inserts nothing before a node of
// another parent.
void TDocxDocument::PasteBefore(const pugi::xml_document& content, pugi::xml_node before)
{
    for (pugi::xml_node c = content.first_child(); c; c = c.next_sibling())
        Body().insert_copy_before(c, before);
}

// Adds a paragraph with one run that holds one w:br of the given type, before the final section
// properties if there are any. The type "page" is the one TLayout counts as a page break.
pugi::xml_node TDocxDocument::AppendBreakParagraph(const char* kind)
{
    const pugi::xml_node sect = SectPr();
    pugi::xml_node p = sect ? Body().insert_child_before("w:p", sect) : Body().append_child("w:p");
    p.append_child("w:r").append_child("w:br").append_attribute("w:type") = kind;
    return p;
}

namespace {
// The content of a document's body without its final section properties, as written.
void WriteContent(const TDocxDocument& doc, QByteArray& out)
{
    // The writer appends, so this can fill a fresh array or extend the queued content.
    TBytesWriter w(out);
    const pugi::xml_node sect = doc.SectPr();
    for (pugi::xml_node c = doc.Body().first_child(); c; c = c.next_sibling())
        if (c != sect)
            c.print(w, "", pugi::format_raw, pugi::encoding_utf8);
}
} // namespace

// The content is serialised at once, so later changes to the other document do not reach it. It
// never enters the tree: searches, table lookups and the layout do not see it, and it shows up
// only in the saved main part.
void TDocxDocument::AppendContentLater(const TDocxDocument& other) { WriteContent(other, FLater); }

// The form must have been made with success, and the texts must cover its slots; Write checks
// neither.
void TDocxDocument::AppendFormLater(const TContentForm& form, const std::vector<QString>& texts)
{
    form.Write(texts, FLater);
}

// Turns a document into fixed pieces of XML with slots between them. Slot k is marked in the text
// by the character U+E000 + k, and the markers must appear once each, in rising order. With count
// 2, content A, U+E000, B, U+E001, C becomes the pieces A, B and C.
bool TContentForm::Make(const TDocxDocument& doc, int count)
{
    // Cleared first, so after a false return the form holds no pieces of an earlier document.
    FFixed.clear();
    if (count < 0 || count > kMaxSlots)
        return false;
    QByteArray bytes;
    WriteContent(doc, bytes);
    // In a CDATA section the escapes Write produces would be read as plain characters, so such a
    // document is not taken as a form.
    if (bytes.contains("<![CDATA["))
        return false;
    // Every character U+E000 to U+EFFF is three bytes led by 0xEE, a byte no other character's
    // encoding holds: each found must be the next marker.
    std::vector<QByteArray> fixed;
    qsizetype from = 0;
    for (qsizetype i = bytes.indexOf('\xEE'); i >= 0; i = bytes.indexOf('\xEE', i + 3)) {
        // A lead byte without two continuation bytes after it is not a whole character.
        if (i + 2 >= bytes.size() || (bytes[i + 1] & 0xC0) != 0x80 || (bytes[i + 2] & 0xC0) != 0x80)
            return false;
        // The second byte gives bits 6 to 11 and the third bits 0 to 5. EE 80 81 gives 0xE000 | 0
        // | 1, which is U+E001, the second marker.
        const int cp = 0xE000 | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F);
        // The pieces found so far are also the number of the marker due next. A marker that is
        // repeated, skipped or out of order, or one beyond count, makes the form unusable.
        if (cp != 0xE000 + int(fixed.size()) || int(fixed.size()) == count)
            return false;
        fixed.push_back(bytes.mid(from, i - from));
        from = i + 3;
    }
    // Fewer markers than slots would leave texts without a place.
    if (int(fixed.size()) != count)
        return false;
    // The piece after the last marker makes one more piece than slots, which Write relies on; with
    // count 0 it is the whole content.
    fixed.push_back(bytes.mid(from));
    FFixed = std::move(fixed);
    return true;
}

// Tells whether a text may go into a slot. A tab or line break needs an element of its own, which
// a slot inside a w:t cannot hold, and an unpaired surrogate has no UTF-8 form. Ask this before
// Write, which does not test it.
bool TContentForm::Fits(const QString& text) { return !HoldsSpecialChars(text) && QStringView(text).isValidUtf16(); }

// Writes piece 0, text 0, piece 1, text 1 and so on up to the last piece. Needs a form that Make
// filled and at least one text fewer than there are pieces.
void TContentForm::Write(const std::vector<QString>& texts, QByteArray& out) const
{
    // Quotes count as markup as well, though they matter only in attributes: they merely send the
    // text down the slower way.
    auto markup = [](char16_t c) { return c < 0x20 || c == u'&' || c == u'<' || c == u'>' || c == u'"' || c == u'\''; };
    out += FFixed[0];
    for (std::size_t k = 0; k + 1 < FFixed.size(); ++k) {
        // A text of ASCII characters without markup or control characters is its own bytes,
        // written in place; one without those but not all ASCII is its UTF-8; any other goes
        // through the tree's own writer, which escapes them.
        const QString& text = texts[k];
        const qsizetype at = out.size();
        // Room for one byte per UTF-16 unit, which is exact when the text turns out to be ASCII.
        out.resize(at + text.size());
        char* to = out.data() + at;
        bool ascii = true, plain = true;
        for (const QChar ch : text) {
            const char16_t c = ch.unicode();
            if (markup(c)) {
                plain = false;
                break;
            }
            // A unit beyond ASCII is cut to one byte by the copy below, which does no harm: the
            // bytes are dropped again once ascii is false.
            ascii = ascii && c < 0x80;
            *to++ = char(c);
        }
        if (!plain || !ascii) {
            // Takes back what the loop wrote before the text is written in another way.
            out.truncate(at);
            const QByteArray utf8 = text.toUtf8();
            if (plain) {
                out += utf8;
            } else {
                // One small document and one text node per thread serve every such text, so that
                // escaping does not build a tree each time.
                thread_local pugi::xml_document scratch;
                thread_local pugi::xml_node pcdata = scratch.append_child(pugi::node_pcdata);
                pcdata.set_value(utf8.constData());
                TBytesWriter w(out);
                pcdata.print(w, "", pugi::format_raw, pugi::encoding_utf8);
            }
        }
        out += FFixed[k + 1];
    }
}

void TDocxDocument::AppendBreakParagraphLater(const char* kind)
{
    // The written paragraph of each kind is made once: a gathered document takes one per record.
    thread_local std::vector<std::pair<std::string, QByteArray>> written;
    // Looked up by the string's content, not its pointer. The list stays as short as the number of
    // kinds used on this thread.
    auto it = std::find_if(written.begin(), written.end(), [&](const auto& k) { return k.first == kind; });
    if (it == written.end()) {
        pugi::xml_document d;
        pugi::xml_node p = d.append_child("w:p");
        // The same structure as AppendBreakParagraph builds in the tree; the two have to be
        // changed together.
        p.append_child("w:r").append_child("w:br").append_attribute("w:type") = kind;
        QByteArray bytes;
        TBytesWriter w(bytes);
        p.print(w, "", pugi::format_raw, pugi::encoding_utf8);
        // Adding may move the list's elements, so the iterator is taken anew from the call.
        it = written.emplace(written.end(), kind, bytes);
    }
    FLater += it->second;
}

// The main part as written: the body's tree, with the content added as text in its place.
QByteArray TDocxDocument::MainPartBytes()
{
    if (FLater.isEmpty())
        return Serialise(*FXml);
    // A mark where that content goes, written with the tree and then replaced by it.
    static const char kMark[] = "qv-content-added-later";
    // The queued content belongs where PasteAtEnd would put it: before the final section
    // properties, or at the end of the body when there are none.
    pugi::xml_node body = Body();
    const pugi::xml_node sect = SectPr();
    pugi::xml_node mark = sect ? body.insert_child_before(pugi::node_pi, sect) : body.append_child(pugi::node_pi);
    mark.set_name(kMark);
    QByteArray bytes = Serialise(*FXml);
    // The mark is removed as soon as the bytes exist, so the tree is the same after the call as
    // before it.
    body.remove_child(mark);
    // This is how pugixml writes a processing instruction without a value in raw format.
    const QByteArray written = QByteArray("<?") + kMark + "?>";
    // Searched from the back, because the mark stands close to the end of the part.
    const qsizetype at = bytes.lastIndexOf(written);
    if (at < 0)
        throw EQvError(QStringLiteral("Cannot write the document ") + FFileName);
    bytes.replace(at, written.size(), FLater);
    return bytes;
}

// Writes the footer as a part of its own. A package needs three more entries for it to show: a
// content type, a relationship of the main part, and a reference in the section properties. They
// are added on the first call.
void TDocxDocument::SetPrimaryFooter(const QString& text)
{
    pugi::xml_document f;
    pugi::xml_node decl = f.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    decl.append_attribute("standalone") = "yes";
    pugi::xml_node ftr = f.append_child("w:ftr");
    ftr.append_attribute("xmlns:w") = kW;
    pugi::xml_node t = ftr.append_child("w:p").append_child("w:r").append_child("w:t");
    SetTextOf(t, text);
    const QByteArray bytes = Serialise(f);
    const QString name = U("word/qvfooter1.xml");
    auto part = std::find_if(FParts.begin(), FParts.end(), [&](const auto& p) { return p.first == name; });
    // The part already being there means an earlier call made the entries, so only its bytes
    // change. Adding the entries again would give two relationships with one id.
    if (part != FParts.end()) {
        part->second = bytes;
        return;
    }
    FParts.emplace_back(name, bytes);
    // The target is relative to the folder of the main part, word/.
    QByteArray rel("<Relationship Id=\"rIdQvFooter1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                   "relationships/footer\" Target=\"qvfooter1.xml\"/>");
    bool haveRels = false;
    for (auto& p : FParts) {
        // The entry goes in as text just before the closing tag, so the rest of the part stays as
        // it was, byte for byte.
        if (p.first == U("[Content_Types].xml"))
            p.second.replace("</Types>", "<Override PartName=\"/word/qvfooter1.xml\" ContentType=\"application/"
                                         "vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/></Types>");
        if (p.first == U("word/_rels/document.xml.rels")) {
            p.second.replace("</Relationships>", rel + "</Relationships>");
            haveRels = true;
        }
    }
    // A package from NewEmpty has no relationships for its main part yet, so the part is made with
    // this one entry.
    if (!haveRels)
        FParts.emplace_back(U("word/_rels/document.xml.rels"),
                            QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                       "relationships\">") +
                                rel + "</Relationships>");
    pugi::xml_node doc = FXml->child("w:document");
    // The reference below uses the r prefix, which has to be declared for the main part to be
    // well-formed with namespaces.
    if (!doc.attribute("xmlns:r"))
        doc.append_attribute("xmlns:r") = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    pugi::xml_node sect = SectPr();
    // Appended as the last element of the body, where SectPr looks for it.
    if (!sect)
        sect = Body().append_child("w:sectPr");
    // Header and footer references come before the other children in w:sectPr, so it goes to the
    // front.
    pugi::xml_node ref = sect.prepend_child("w:footerReference");
    ref.append_attribute("w:type") = "default";
    // Has to be the Id of the relationship written above, which is the only link between the
    // section and the part.
    ref.append_attribute("r:id") = "rIdQvFooter1";
}

// The first part in package order that is qvfooter1.xml or a word/footer*.xml gives the answer;
// the texts of its paragraphs are joined with nothing between them. Empty when there is no such
// part.
QString TDocxDocument::PrimaryFooterText() const
{
    for (const auto& p : FParts) {
        if (p.first != U("word/qvfooter1.xml") && !(p.first.startsWith(U("word/footer")) && p.first.endsWith(U(".xml"))))
            continue;
        pugi::xml_document f;
        f.load_buffer(p.second.constData(), std::size_t(p.second.size()), kParse);
        QString s;
        const pugi::xml_node root = f.document_element();
        // The walk takes the footer's root element in the role of the body.
        for (pugi::xml_node para = FirstParagraph(root); para; para = NextParagraph(root, para))
            s += ParagraphText(para);
        return s;
    }
    return QString();
}

// Sets a flag and leaves the parts alone; SaveAs writes the setting. Load and NewEmpty clear the
// flag, so it has to be set after them.
void TDocxDocument::ProtectForms() { FProtect = true; }

bool TDocxDocument::IsProtectedForms() const
{
    if (FProtect)
        return true;
    // For a document that came with the setting, the settings part is searched as text and not
    // parsed, so this needs the attribute spelled with the w prefix and double quotes.
    for (const auto& part : FParts)
        if (part.first == U(kSettingsPart))
            return part.second.contains("w:edit=\"forms\"");
    return false;
}

namespace {

// The zip package of the parts in order, deflated or stored; a null array when libzip fails.
QByteArray ZipPackage(const std::vector<std::pair<QString, QByteArray>>& parts, bool compressed)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* mem = zip_source_buffer_create(nullptr, 0, 0, &error);
    // The result is told by the null return of the call, so the error record is not needed beyond
    // it.
    zip_error_fini(&error);
    if (!mem)
        return {};
    zip_source_keep(mem); // kept past the archive's close, to read what it wrote
    zip_error_init(&error);
    zip_t* z = zip_open_from_source(mem, ZIP_CREATE | ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!z) {
        // Two references are held at this point, the one from creating the source and the one from
        // zip_source_keep, and the archive that would have taken one over does not exist.
        zip_source_free(mem);
        zip_source_free(mem);
        return {};
    }
    // libzip reads the buffers when the archive closes, so they stay alive until then.
    bool ok = true;
    for (const auto& p : parts) {
        // The last argument tells libzip not to free the buffer: it belongs to the part list.
        zip_source_t* src = zip_source_buffer(z, p.second.constData(), zip_uint64_t(p.second.size()), 0);
        const zip_int64_t at =
            src ? zip_file_add(z, p.first.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
        if (at < 0) {
            // Once added, the source belongs to the archive; only when adding fails is it still
            // ours to free.
            if (src)
                zip_source_free(src);
            ok = false;
            break;
        }
        // Entries are deflated unless told otherwise, so only the stored form needs a call.
        if (!compressed && zip_set_file_compression(z, zip_uint64_t(at), ZIP_CM_STORE, 0) != 0) {
            ok = false;
            break;
        }
    }
    // A failed close leaves the archive open, so it is discarded, which releases its reference to
    // the memory source; the line after releases ours.
    if (!ok || zip_close(z) != 0) {
        zip_discard(z);
        zip_source_free(mem);
        return {};
    }
    QByteArray bytes;
    zip_stat_t st;
    zip_stat_init(&st);
    // The size is known only now that the close has written the archive into the source.
    if (zip_source_stat(mem, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(mem) == 0) {
        bytes.resize(qsizetype(st.size));
        // A short read gives a null array, which SaveAs takes for failure, and not a truncated
        // package.
        if (zip_source_read(mem, bytes.data(), st.size) != zip_int64_t(st.size))
            bytes = QByteArray();
        zip_source_close(mem);
    }
    zip_source_free(mem);
    return bytes;
}

} // namespace

void TDocxDocument::SaveAs(const QString& fileName, bool compressed)
{
    // Works on a copy, so a save that throws leaves the document's parts as they were.
    std::vector<std::pair<QString, QByteArray>> parts = FParts;
    for (auto& p : parts)
        if (p.first == U(kMainPart))
            p.second = MainPartBytes();
    // Done on each save while the flag is set: the protection element is replaced, so repeated
    // saves do not pile up copies of it.
    if (FProtect) {
        // The settings part says forms only, no password; a package without one gets one.
        auto it = std::find_if(parts.begin(), parts.end(), [](const auto& p) { return p.first == U(kSettingsPart); });
        pugi::xml_document s;
        if (it != parts.end())
            s.load_buffer(it->second.constData(), std::size_t(it->second.size()), kParse);
        // An absent part and one without a w:settings root are treated alike: a new root is built.
        pugi::xml_node root = s.child("w:settings");
        if (!root) {
            s.reset();
            pugi::xml_node decl = s.append_child(pugi::node_declaration);
            decl.append_attribute("version") = "1.0";
            decl.append_attribute("encoding") = "UTF-8";
            decl.append_attribute("standalone") = "yes";
            root = s.append_child("w:settings");
            root.append_attribute("xmlns:w") = kW;
        }
        // The old element goes as a whole, and with it any password attributes it carried.
        root.remove_child("w:documentProtection");
        pugi::xml_node prot = root.prepend_child("w:documentProtection");
        prot.append_attribute("w:edit") = "forms";
        prot.append_attribute("w:enforcement") = "1";
        const QByteArray bytes = Serialise(s);
        if (it != parts.end()) {
            it->second = bytes;
        } else {
            parts.emplace_back(U(kSettingsPart), bytes);
            // A new settings part has to be announced in the content types and in the main part's
            // relationships. Both are checked for an entry first, so none is doubled.
            for (auto& p : parts) {
                if (p.first == U("[Content_Types].xml") && !p.second.contains("/word/settings.xml"))
                    p.second.replace("</Types>",
                                     "<Override PartName=\"/word/settings.xml\" ContentType=\"application/"
                                     "vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/></Types>");
                if (p.first == U("word/_rels/document.xml.rels") && !p.second.contains("relationships/settings"))
                    p.second.replace("</Relationships>",
                                     "<Relationship Id=\"rIdQvSettings\" Type=\"http://schemas.openxmlformats.org/"
                                     "officeDocument/2006/relationships/settings\" Target=\"settings.xml\"/>"
                                     "</Relationships>");
            }
            // Without a relationships part the loop above had nothing to extend, so one is made
            // with the settings entry in it.
            if (std::none_of(parts.begin(), parts.end(),
                             [](const auto& p) { return p.first == U("word/_rels/document.xml.rels"); }))
                parts.emplace_back(U("word/_rels/document.xml.rels"),
                                   QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
                                              "2006/relationships\"><Relationship Id=\"rIdQvSettings\" "
                                              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                              "relationships/settings\" Target=\"settings.xml\"/></Relationships>"));
        }
    }
    // The package is made in memory and written in one go beside the target, then renamed in:
    // libzip's own way to a file is a temporary file of a random name of its own, a second file
    // and a second rename per save.
    const QByteArray archive = ZipPackage(parts, compressed);
    if (archive.isNull())
        throw EQvError(QStringLiteral("Cannot write the document ") + fileName);
    // In the same folder as the target, so the rename stays within one file system and does not
    // turn into a copy.
    const QString tmp = fileName + QStringLiteral(".part");
    QFile::remove(tmp);
    {
        QFile out(tmp);
        // The flush brings a full disk to light here, while the old file is still untouched.
        const bool written = out.open(QIODevice::WriteOnly) && out.write(archive) == archive.size() && out.flush();
        out.close();
        if (!written || out.error() != QFileDevice::NoError) {
            QFile::remove(tmp);
            throw EQvError(QStringLiteral("Cannot write the document ") + fileName);
        }
    }
    // On POSIX systems the rename replaces an existing file in one step, so a reader finds either
    // the old document or the whole new one.
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(fileName).constData()) != 0) {
        QFile::remove(tmp);
        throw EQvError(QStringLiteral("Cannot write the document ") + fileName);
    }
    // Taken over only after the file is in place. The queued content is kept: the tree still lacks
    // it, so a second save has to splice it in again.
    FParts = std::move(parts);
    FFileName = fileName;
}

// --- text -----------------------------------------------------------------------------------------

QString ParagraphText(pugi::xml_node p)
{
    // Tabs and breaks are elements of their own and leave no character here. The offsets in TPos
    // and in ReplaceInParagraph count UTF-16 units of this string.
    QString s;
    AppendTexts(p, s);
    return s;
}

namespace {

// ReplaceInParagraph with each text read once; `toEnd` replaces up to the end of the paragraph's
// text (what SetParagraphText does), known once the texts are read.
int Replace(pugi::xml_node p, int start, int end, bool toEnd, const QString& text)
{
    // Only the listed nodes are visited below; further w:t nodes that SetRunText adds are not in
    // the list, so new text is not cut by mistake. Example: with the texts "Hello " and "world",
    // replacing 3 to 8 by "p" gives "Help" and "rld" and returns 4.
    TTextNodes ts;
    CollectTexts(p, ts);
    // A paragraph without texts gets a run to hold the new one; the run has no formatting of its
    // own.
    if (ts.empty()) {
        pugi::xml_node r = p.append_child("w:r");
        return start + SetTextOf(r.append_child("w:t"), text);
    }
    QVarLengthArray<QString, 8> texts;
    int total = 0;
    for (const pugi::xml_node& t : ts) {
        // The old texts are read up front, so the offsets stay those of the text before the
        // change.
        texts.append(TextOf(t));
        total += int(texts.back().size());
    }
    if (toEnd)
        end = total;
    int pos = 0;
    bool placed = false;
    for (qsizetype k = 0; k < ts.size(); ++k) {
        const QString& s = texts[k];
        const int a = pos, b = pos + int(s.size());
        pos = b;
        // At the border of two runs the new text goes to the later one and takes its formatting;
        // the end of the last text is the exception, as nothing follows it. With "Hello " and
        // "world", offset 6 lies in "world".
        if (!placed && (start < b || (start == b && k == ts.size() - 1))) {
            // The run the range starts in takes the new text.
            const int cutFrom = start - a;
            const int cutTo = std::min(end, b) - a;
            // The whole text is covered, so there is nothing to join.
            if (cutFrom == 0 && cutTo == int(s.size())) {
                SetTextOf(ts[k], text);
            } else {
                QString joined;
                joined.reserve(cutFrom + text.size() + (s.size() - cutTo));
                joined.append(QStringView(s).left(cutFrom)).append(text).append(QStringView(s).mid(cutTo));
                SetTextOf(ts[k], joined);
            }
            placed = true;
        } else if (placed && a < end) {
            // Later texts lose the part the range covers. A text wholly inside it becomes empty,
            // but its run stays; one that begins at or after the end is not touched.
            const int cutTo = std::min(end, b) - a;
            SetTextOf(ts[k], s.mid(cutTo));
        }
    }
    // Tabs, breaks and what XML cannot hold are no characters of the paragraph's text.
    int kept = 0;
    for (const QChar ch : text)
        kept += TextCharKind(ch.unicode()) == TTextChar::Plain ? 1 : 0;
    // The offset just after the new text, counted as ParagraphText counts, so that a search can go
    // on from there.
    return start + kept;
}

} // namespace

int ReplaceInParagraph(pugi::xml_node p, int start, int end, const QString& text)
{
    return Replace(p, start, end, false, text);
}

// The given end of 0 is replaced by the length of the text. The new text takes the formatting of
// the first text that is not empty, or of the last one if all are empty; the other runs stay,
// without text.
void SetParagraphText(pugi::xml_node p, const QString& text) { Replace(p, 0, 0, true, text); }

// Starting at the body itself makes the walk go down into it.
pugi::xml_node FirstParagraph(pugi::xml_node body) { return NextParagraph(body, body); }

pugi::xml_node NextParagraph(pugi::xml_node body, pugi::xml_node node)
{
    // Pre-order walk; a paragraph's own children are not searched for paragraphs.
    pugi::xml_node n = node;
    // From a paragraph the walk goes on beside it; from the body or another container it first
    // goes inside.
    pugi::xml_node next = (n == body || !Is(n, "w:p")) ? n.first_child() : pugi::xml_node();
    while (true) {
        if (!next) {
            // Climbs until a level has something left. From the last paragraph of a table this
            // passes the cell, the row and the table and goes on with what follows the table.
            while (n && n != body && !n.next_sibling())
                n = n.parent();
            if (!n || n == body)
                return {};
            next = n.next_sibling();
        }
        n = next;
        if (n.type() == pugi::node_element) {
            const char* name = n.name();
            if (SameName(name, "w:p"))
                return n;
            // Tables, rows, cells and other wrappers are entered, so paragraphs in cells are found
            // in reading order.
            if (!SkippedByStory(name)) {
                next = n.first_child();
                continue;
            }
        }
        next = {};
    }
}

namespace {

// The placeholder search: paragraphs in the order NextParagraph gives them, each node of the
// tree visited once (a walk by NextParagraph asks for the same nodes again as it climbs back).
struct TPlaceholderScan {
    // Filled on a match and otherwise left as it was.
    TMatch& M;

    // A placeholder in paragraph p at or after the offset.
    bool Paragraph(pugi::xml_node p, int offset)
    {
        // A paragraph whose texts hold no "~" (one byte in UTF-8, never part of another
        // character) has no placeholder: its text is not built.
        if (!HasTilde(p))
            return false;
        const QString s = ParagraphText(p);
        for (int i = int(s.indexOf(u'~', offset)); i >= 0; i = int(s.indexOf(u'~', i + 1))) {
            // "~", any characters, the end of a word: the shortest such text.
            int j = i + 1;
            // Stops at the first place after the "~" where a word character is followed by
            // something else. In "~name, x" j stops at 5, before the comma, and the match is
            // "~name". Characters right after the "~" need not be word characters, so "~ -x" is
            // matched whole.
            while (j < s.size() && !(j > i + 1 && IsWordChar(s[j - 1]) && !IsWordChar(s[j])))
                ++j;
            // The loop can also run into the end of the text without an end of a word; then the
            // next "~" is tried.
            if (j > i + 1 && IsWordChar(s[j - 1]) && (j == s.size() || !IsWordChar(s[j]))) {
                M.Start = {p, i};
                M.End = {p, j};
                M.Text = s.mid(i, j - i);
                return true;
            }
        }
        return false;
    }
    // A node reached by the walk: a paragraph is searched, a property element passed, anything
    // else searched inside (only elements have children).
    bool Node(pugi::xml_node c)
    {
        const char* name = c.name();
        // Paragraphs nested in this one, as in a text box, are not searched, in keeping with the
        // walks over its texts.
        if (SameName(name, "w:p"))
            return c.type() == pugi::node_element && Paragraph(c, 0);
        if (SkippedByStory(name))
            return false;
        return Within(c);
    }
    bool Within(pugi::xml_node n)
    {
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            if (Node(c))
                return true;
        return false;
    }
};

} // namespace

// Searches from a position to the end of the body, or the whole body when no paragraph is given.
// After a replacement, the offset ReplaceInParagraph returns can be used to go on without finding
// the inserted text again.
bool FindPlaceholder(pugi::xml_node body, const TPos& from, TMatch& m)
{
    TPlaceholderScan scan{m};
    if (!from.Para)
        return scan.Within(body);
    const pugi::xml_node p = from.Para;
    if (scan.Paragraph(p, from.Offset))
        return true;
    // Then the story after it: inside it unless it is a paragraph, then what follows it at each
    // level up to the body.
    if ((p == body || !Is(p, "w:p")) && scan.Within(p))
        return true;
    // Only siblings to the right are taken at each level, so nothing before the position is
    // searched.
    for (pugi::xml_node n = p; n && n != body; n = n.parent())
        for (pugi::xml_node s = n.next_sibling(); s; s = s.next_sibling())
            if (scan.Node(s))
                return true;
    return false;
}

// Starts with the node itself, searched from its beginning, and goes on with what follows it. A
// null node, the body itself or a node outside the body means a search of the whole body.
bool FindPlaceholderFrom(pugi::xml_node body, pugi::xml_node node, TMatch& m)
{
    pugi::xml_node up = node;
    while (up && up != body)
        up = up.parent();
    if (!node || node == body || !up)
        return FindPlaceholder(body, TPos{}, m);
    // The walk from the body's start reaches the node, then what follows it at each level.
    TPlaceholderScan scan{m};
    if (scan.Node(node))
        return true;
    // The climb above has shown that the body is an ancestor, so this loop is sure to reach it.
    for (pugi::xml_node n = node; n != body; n = n.parent())
        for (pugi::xml_node s = n.next_sibling(); s; s = s.next_sibling())
            if (scan.Node(s))
                return true;
    return false;
}

// Looks at the one node and what is inside it; the match itself is thrown away.
bool HoldsPlaceholder(pugi::xml_node node)
{
    TMatch m;
    TPlaceholderScan scan{m};
    return scan.Node(node);
}

// Finds the text from "~footer" to "~footerend", which may lie several paragraphs on. The match's
// text has U+000D between paragraphs.
bool FindFooterBlock(pugi::xml_node body, TMatch& m)
{
    for (pugi::xml_node p = FirstParagraph(body); p; p = NextParagraph(body, p)) {
        const QString s = ParagraphText(p);
        const int i = int(s.indexOf(QStringLiteral("~footer")));
        if (i < 0)
            continue;
        QString text = s.mid(i);
        for (pugi::xml_node q = p; q; q = NextParagraph(body, q)) {
            const QString t = q == p ? s : ParagraphText(q);
            // "~footerend" begins with "~footer" too, so in the first paragraph the search for the
            // end starts after the 7 characters already matched.
            const int from = q == p ? i + 7 : 0;
            const int j = int(t.indexOf(QStringLiteral("~footerend"), from));
            if (q != p)
                text += u'\r' + t;
            if (j >= 0) {
                m.Start = {p, i};
                m.End = {q, j + 10};
                // Cuts what follows the end mark in the last paragraph. With t = "x~footerend yz",
                // j is 1 and 14 - 1 - 10 = 3 characters are dropped.
                m.Text = q == p ? s.mid(i, j + 10 - i) : text.left(text.size() - (t.size() - j - 10));
                return true;
            }
        }
        // Only the first opening mark is tried; without an end after it there is no block.
        return false;
    }
    return false;
}

namespace {
pugi::xml_node BodyChildOf(pugi::xml_node body, pugi::xml_node n)
{
    // Climbs to the ancestor directly below the body, so a paragraph in a cell gives its table.
    // Null when the node is not inside the body.
    while (n && n.parent() != body)
        n = n.parent();
    return n;
}
} // namespace

void DeleteBlock(pugi::xml_node body, const TMatch& m)
{
    if (m.Start.Para == m.End.Para) {
        ReplaceInParagraph(m.Start.Para, m.Start.Offset, m.End.Offset, QString());
        return;
    }
    // Text after the block in its last paragraph, and text before it in its first, is kept; both
    // paragraphs stay.
    ReplaceInParagraph(m.End.Para, 0, m.End.Offset, QString());
    ReplaceInParagraph(m.Start.Para, m.Start.Offset, int(ParagraphText(m.Start.Para).size()), QString());
    const pugi::xml_node a = BodyChildOf(body, m.Start.Para), b = BodyChildOf(body, m.End.Para);
    if (!a || !b)
        return;
    for (pugi::xml_node n = a.next_sibling(); n && n != b;) {
        // Read before the removal, after which n has no sibling to ask for.
        const pugi::xml_node next = n.next_sibling();
        body.remove_child(n);
        n = next;
    }
}

// --- tables ---------------------------------------------------------------------------------------

pugi::xml_node TableOf(pugi::xml_node node)
{
    // Begins with the node itself and stops at the first table going up, so within nested tables
    // the innermost is given.
    for (pugi::xml_node n = node; n; n = n.parent())
        if (Is(n, "w:tbl"))
            return n;
    return {};
}

// Only tables directly in the body; one nested in a cell belongs to that cell's content.
std::vector<pugi::xml_node> Tables(pugi::xml_node body)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = body.first_child(); c; c = c.next_sibling())
        if (Is(c, "w:tbl"))
            out.push_back(c);
    return out;
}

// Counts from 1 in the order of Tables, so index 2 is its second element. 0 means the table is not
// directly in the body.
int TableIndex(pugi::xml_node body, pugi::xml_node tbl)
{
    int i = 0;
    for (pugi::xml_node c = body.first_child(); c; c = c.next_sibling()) {
        if (Is(c, "w:tbl")) {
            ++i;
            if (c == tbl)
                return i;
        }
    }
    return 0;
}

std::vector<pugi::xml_node> Rows(pugi::xml_node tbl)
{
    std::vector<pugi::xml_node> out;
    // Direct children only, so the rows of a nested table are not mixed in.
    for (pugi::xml_node c = tbl.child("w:tr"); c; c = c.next_sibling("w:tr"))
        out.push_back(c);
    return out;
}

std::vector<pugi::xml_node> Cells(pugi::xml_node tr)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = tr.child("w:tc"); c; c = c.next_sibling("w:tc"))
        out.push_back(c);
    return out;
}

// Row and column count from 1, and anything out of range gives a null node. The column counts w:tc
// elements, so a cell that spans two grid columns counts once.
pugi::xml_node Cell(pugi::xml_node tbl, int row, int col)
{
    const auto rows = Rows(tbl);
    if (row < 1 || row > int(rows.size()))
        return {};
    const auto cells = Cells(rows[std::size_t(row - 1)]);
    if (col < 1 || col > int(cells.size()))
        return {};
    return cells[std::size_t(col - 1)];
}

int ColumnCount(pugi::xml_node tbl)
{
    int n = 0;
    for (pugi::xml_node g = tbl.child("w:tblGrid").child("w:gridCol"); g; g = g.next_sibling("w:gridCol"))
        ++n;
    // A table without a grid is as wide as the row with the most cells.
    if (n == 0)
        for (const auto& r : Rows(tbl))
            n = std::max(n, int(Cells(r).size()));
    return n;
}

QString CellText(pugi::xml_node tc)
{
    QString s;
    for (pugi::xml_node p = tc.child("w:p"); p; p = p.next_sibling("w:p")) {
        // True from the second paragraph on, even when the text so far is empty: an empty
        // paragraph followed by "b" gives a separator and then "b".
        if (!s.isEmpty() || p != tc.child("w:p"))
            s += u'\r';
        s += ParagraphText(p);
    }
    return s;
}

// The first paragraph is kept and reused, with its properties and run formatting. A table cell
// needs a paragraph in it, so one is made when there is none.
void SetCellText(pugi::xml_node tc, const QString& text)
{
    pugi::xml_node first = tc.child("w:p");
    if (!first)
        first = tc.append_child("w:p");
    for (pugi::xml_node p = first.next_sibling("w:p"); p;) {
        // Has to be read before p is removed.
        const pugi::xml_node next = p.next_sibling("w:p");
        tc.remove_child(p);
        p = next;
    }
    SetParagraphText(first, text);
}

// Gives 0 for automatic, 1 for at least and 2 for exact. A height without a rule, or with any rule
// other than the two tested, counts as at least, which is how RowHeightTwips uses the value too.
int RowHeightRule(pugi::xml_node tr)
{
    const pugi::xml_node h = tr.child("w:trPr").child("w:trHeight");
    if (!h)
        return 0;
    const char* rule = h.attribute("w:hRule").value();
    if (SameName(rule, "exact"))
        return 2;
    if (SameName(rule, "auto"))
        return 0;
    return 1;
}

// The copy takes the whole row with its content and formatting and goes directly before it. The
// result is the new row; tr stays where it was and can serve as the pattern again.
pugi::xml_node InsertRowBefore(pugi::xml_node tr) { return tr.parent().insert_copy_before(tr, tr); }

// --- layout ---------------------------------------------------------------------------------------

TPageSetup PageSetupOf(pugi::xml_node sectPr)
{
    TPageSetup s;
    if (const pugi::xml_node sz = sectPr.child("w:pgSz")) {
        // What the section does not state keeps the value the structure starts with, so a null
        // node gives the plain defaults.
        s.Width = sz.attribute("w:w").as_double(s.Width);
        s.Height = sz.attribute("w:h").as_double(s.Height);
    }
    if (const pugi::xml_node mg = sectPr.child("w:pgMar")) {
        // A negative top or bottom margin means a fixed margin in WordprocessingML, so the
        // distance is its absolute value.
        s.Top = std::abs(mg.attribute("w:top").as_double(s.Top));
        s.Bottom = std::abs(mg.attribute("w:bottom").as_double(s.Bottom));
        s.Left = mg.attribute("w:left").as_double(s.Left);
        s.Right = mg.attribute("w:right").as_double(s.Right);
    }
    return s;
}

namespace {

// The size of the first run that states one, then that of the paragraph mark, then 11. Styles are
// not looked up. w:sz is in half points, so 24 gives 12 points.
double FontPoints(pugi::xml_node p)
{
    for (pugi::xml_node r = p.child("w:r"); r; r = r.next_sibling("w:r"))
        if (const pugi::xml_node sz = r.child("w:rPr").child("w:sz"))
            return NumberOf(sz.attribute("w:val"), 22) / 2;
    if (const pugi::xml_node sz = p.child("w:pPr").child("w:rPr").child("w:sz"))
        return NumberOf(sz.attribute("w:val"), 22) / 2;
    return 11;
}

// A point is 20 twips and a line is taken as 1.15 times the font size: 11 points give 253 twips.
double LineTwips(pugi::xml_node p) { return FontPoints(p) * 20 * 1.15; }

// Font metrics in Qt need a QGuiApplication. A program without one gets the estimate instead, so
// page counts may differ between the two.
bool Gui() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

double TextWidthTwips(const QString& s, double points, bool gui)
{
    if (gui) {
        // Measured at ten pixels per point: a width of w pixels is w / 10 points, 2w twips. The
        // metrics of a size are made once: a row is measured word by word, many times a fill.
        thread_local std::unordered_map<int, std::unique_ptr<QFontMetricsF>> metrics;
        // A pixel size of 0 is not valid for a font, hence at least 1.
        const int px = std::max(1, int(points * 10));
        std::unique_ptr<QFontMetricsF>& m = metrics[px];
        if (!m) {
            QFont f(QStringLiteral("Liberation Serif"));
            f.setPixelSize(px);
            m = std::make_unique<QFontMetricsF>(f);
        }
        return m->horizontalAdvance(s) * 2;
    }
    // Without fonts each character counts as half the font size wide: 10 characters at 12 points
    // are 10 * 12 * 0.5 * 20 = 1200 twips.
    return double(s.size()) * points * 0.5 * 20;
}

// Lines of a paragraph's text in its font size at the given width (twips).
int TextLines(const QString& s, double pts, double widthTwips)
{
    // An empty paragraph still takes up a line.
    if (s.isEmpty())
        return 1;
    // The lower bound keeps a very narrow cell from giving a line count out of all proportion.
    const double width = std::max(200.0, widthTwips - 216); // cell margins
    const bool gui = Gui();
    // Estimated widths add up word by word, so a text narrower than the line (by more than any
    // rounding) is one line without measuring each word.
    if (!gui && TextWidthTwips(s, pts, false) < width - 1)
        return 1;
    int lines = 1;
    double used = 0;
    const QStringList words = s.split(u' ');
    for (int i = 0; i < words.size(); ++i) {
        const double w =
            TextWidthTwips(words[i] + (i + 1 < words.size() ? QStringLiteral(" ") : QString()), pts, gui);
        if (used > 0 && used + TextWidthTwips(words[i], pts, gui) > width) {
            ++lines;
            used = 0;
        }
        used += w;
    }
    return lines;
}

// The characters of a paragraph's texts when all are ASCII (as many as ParagraphText gives);
// -1 when one is not.
qsizetype AsciiTextLength(pugi::xml_node n)
{
    qsizetype length = 0;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        const TTextRole role = TextRole(c);
        if (role == TTextRole::Text) {
            for (const char* t = c.text().get(); *t; ++t) {
                // Below 0x80 a byte is one character, so the count equals the length of the string
                // that need not be built. Beyond that the bytes say nothing direct about it.
                if (static_cast<unsigned char>(*t) >= 0x80)
                    return -1;
                ++length;
            }
        } else if (role == TTextRole::Inner) {
            const qsizetype inner = AsciiTextLength(c);
            if (inner < 0)
                return -1;
            length += inner;
        }
    }
    return length;
}

// What a row's measure needs of one paragraph, read in one pass over its children: the font size
// FontPoints gives and, for the estimate, the length AsciiTextLength gives (-1: not all ASCII;
// not read when `length` is false).
struct TParagraphFacts {
    double Points = 11;
    qsizetype Ascii = 0;
};

// Has to give the same values as FontPoints and AsciiTextLength; a change to either belongs here
// too, or rows and body paragraphs would be measured differently.
TParagraphFacts ParagraphFacts(pugi::xml_node p, bool length)
{
    TParagraphFacts f;
    // Below zero means that no run has stated a size yet; the first that does wins.
    double runPoints = -1;
    pugi::xml_node pPr;
    for (pugi::xml_node c = p.first_child(); c; c = c.next_sibling()) {
        const char* name = c.name();
        const bool run = SameName(name, "w:r");
        if (run && runPoints < 0)
            if (const pugi::xml_node sz = c.child("w:rPr").child("w:sz"))
                runPoints = NumberOf(sz.attribute("w:val"), 22) / 2;
        if (!pPr && SameName(name, "w:pPr"))
            pPr = c;
        // Once a character beyond ASCII was seen the count stays at -1, but the loop goes on, as
        // the font size may still come.
        if (!length || f.Ascii < 0)
            continue;
        // TextRole would give the same answer for a run; this spares it the name tests.
        const TTextRole role = run ? TTextRole::Inner : TextRole(c);
        if (role == TTextRole::Text) {
            for (const char* t = c.text().get(); *t; ++t) {
                if (static_cast<unsigned char>(*t) >= 0x80) {
                    f.Ascii = -1;
                    break;
                }
                ++f.Ascii;
            }
        } else if (role == TTextRole::Inner) {
            const qsizetype inner = AsciiTextLength(c);
            f.Ascii = inner < 0 ? -1 : f.Ascii + inner;
        }
    }
    if (runPoints >= 0)
        f.Points = runPoints;
    else if (const pugi::xml_node sz = pPr.child("w:rPr").child("w:sz"))
        f.Points = NumberOf(sz.attribute("w:val"), 22) / 2;
    return f;
}

// The lines of a row's tallest cell and its tallest line, in one walk over its cells.
struct TRowMeasure {
    int Lines = 1;
    double LineHeight = 0;
};

TRowMeasure MeasureRow(pugi::xml_node tr, const TPageSetup& page)
{
    const bool gui = Gui();
    int cells = -1; // counted when a cell has no width of its own
    TRowMeasure m;
    for (pugi::xml_node tc = tr.child("w:tc"); tc; tc = tc.next_sibling("w:tc")) {
        double width = 0;
        const pugi::xml_node w = tc.child("w:tcPr").child("w:tcW");
        // A width in percent is no twips value, so such a cell falls to the equal share below.
        if (w && !SameName(w.attribute("w:type").value(), "pct"))
            width = NumberOf(w.attribute("w:w"), 0);
        if (!(width > 0)) { // none, or not a number
            if (cells < 0) {
                cells = 0;
                for (pugi::xml_node c = tr.child("w:tc"); c; c = c.next_sibling("w:tc"))
                    ++cells;
            }
            // An equal share of the text width: a page 12240 wide with margins of 1440 leaves
            // 9360, which is 3120 for each of three cells.
            width = (page.Width - page.Left - page.Right) / std::max(1, cells);
        }
        int lines = 0;
        for (pugi::xml_node p = tc.child("w:p"); p; p = p.next_sibling("w:p")) {
            // With real fonts the length is no help, so it is read for the estimate only.
            const TParagraphFacts f = ParagraphFacts(p, !gui);
            m.LineHeight = std::max(m.LineHeight, f.Points * 20 * 1.15);
            // A short text of the estimate is one line without its text built.
            if (!gui && f.Ascii == 0)
                lines += 1;
            else if (!gui && f.Ascii > 0 && double(f.Ascii) * f.Points * 0.5 * 20 < std::max(200.0, width - 216) - 1)
                lines += 1;
            else
                lines += TextLines(ParagraphText(p), f.Points, width);
        }
        // A row is as tall as its tallest cell, so the lines add up within a cell and the maximum
        // is taken across cells.
        m.Lines = std::max(m.Lines, lines);
    }
    return m;
}

} // namespace

// The width includes 216 twips of cell margins, which TextLines takes off again.
int ParagraphLines(pugi::xml_node p, double widthTwips)
{
    const QString s = ParagraphText(p);
    return s.isEmpty() ? 1 : TextLines(s, FontPoints(p), widthTwips);
}

int RowLines(pugi::xml_node tr, const TPageSetup& page) { return MeasureRow(tr, page).Lines; }

double RowHeightTwips(pugi::xml_node tr, const TPageSetup& page)
{
    const pugi::xml_node h = tr.child("w:trPr").child("w:trHeight");
    const double given = NumberOf(h.attribute("w:val"), 0);
    // An exact height holds whatever the text needs; otherwise the height given is a minimum.
    if (h && SameName(h.attribute("w:hRule").value(), "exact"))
        return given;
    const TRowMeasure m = MeasureRow(tr, page);
    // The line height is 0 when no cell has a paragraph directly in it; an 11 point line then
    // stands in. Three lines of 253 make 759, which wins over a given height of 600.
    const double natural = m.Lines * (m.LineHeight > 0 ? m.LineHeight : 11 * 20 * 1.15);
    return std::max(given, natural);
}

// A null node to stop at lays out the whole body.
TLayout::TLayout(pugi::xml_node body) : TLayout(body, pugi::xml_node()) {}

// Goes through the body once, adding up heights in y and counting pages in pg, and notes the pages
// of paragraphs, tables and rows. The notes are a snapshot: after an edit that changes heights or
// removes nodes, a new layout is needed.
TLayout::TLayout(pugi::xml_node body, pugi::xml_node stopAt)
{
    pugi::xml_node sect;
    for (pugi::xml_node c = body.last_child(); c; c = c.previous_sibling())
        if (Is(c, "w:sectPr")) {
            sect = c;
            break;
        }
    const TPageSetup page = PageSetupOf(sect);
    // At least 720 twips, half an inch, so margins larger than the page still leave room to place
    // something.
    const double usable = std::max(720.0, page.Height - page.Top - page.Bottom);
    FUsable = usable;
    int pg = 1;
    double y = 0;
    auto place = [&](double h) {
        // The test for y > 0 lets a block taller than a page go at the top of one instead of
        // moving on again. With 1000 usable, y at 800 and a height of 253, the block starts the
        // next page and y becomes 253. The 0.5 absorbs rounding.
        if (y > 0 && y + h > usable + 0.5) {
            ++pg;
            y = 0;
        }
        y += h;
    };
    auto paragraph = [&](pugi::xml_node p, double width) {
        // At the top of a page the break has already happened and adds no empty page.
        if (p.child("w:pPr").child("w:pageBreakBefore") && y > 0) {
            ++pg;
            y = 0;
        }
        const int start = pg;
        const double lh = LineTwips(p);
        // Body paragraphs have no cell margins, so the 216 twips that TextLines takes off are
        // added beforehand.
        const int lines = ParagraphLines(p, width + 216);
        // Line by line, so a paragraph can run over the end of a page.
        for (int i = 0; i < lines; ++i)
            place(lh);
        int breaks = 0;
        for (pugi::xml_node r = p.child("w:r"); r; r = r.next_sibling("w:r"))
            for (pugi::xml_node b = r.child("w:br"); b; b = b.next_sibling("w:br"))
                if (SameName(b.attribute("w:type").value(), "page"))
                    ++breaks;
        if (breaks > 0) {
            // Page breaks in the runs are counted as if they came after the paragraph's text, and
            // what follows starts at the top of a page.
            pg += breaks;
            y = 0;
        }
        // The key is the address of pugixml's node, which is the same for every handle to that
        // node while it is in the tree.
        FSpan[p.internal_object()] = {start, pg};
    };
    const double textWidth = page.Width - page.Left - page.Right;
    for (pugi::xml_node c = body.first_child(); c; c = c.next_sibling()) {
        // The node to stop at gets its position and page, but its own content is not measured. The
        // page count then reaches only up to it.
        if (stopAt && c == stopAt) {
            FStartY[c.internal_object()] = y;
            FSpan[c.internal_object()] = {pg, pg};
            break;
        }
        if (Is(c, "w:p")) {
            paragraph(c, textWidth);
        } else if (Is(c, "w:tbl")) {
            const int start = pg;
            FStartY[c.internal_object()] = y;
            for (const auto& tr : Rows(c)) {
                const double height = RowHeightTwips(tr, page);
                // The same test as in place, made beforehand because place changes y and the page.
                // A row is placed whole and not split between pages.
                const int rs = (y > 0 && y + height > usable + 0.5) ? pg + 1 : pg;
                place(height);
                FSpan[tr.internal_object()] = {rs, pg};
                for (const auto& tc : Cells(tr))
                    for (pugi::xml_node p = tc.child("w:p"); p; p = p.next_sibling("w:p"))
                        FSpan[p.internal_object()] = {pg, pg};
            }
            FSpan[c.internal_object()] = {start, pg};
        }
    }
    FPages = pg;
}

int TLayout::StartPage(pugi::xml_node n) const
{
    const auto it = FSpan.find(n.internal_object());
    // A node that was not laid out counts as being on page 1.
    return it == FSpan.end() ? 1 : it->second.first;
}

int TLayout::EndPage(pugi::xml_node n) const
{
    const auto it = FSpan.find(n.internal_object());
    return it == FSpan.end() ? 1 : it->second.second;
}

// For a paragraph that runs over several pages this is the last of them.
int TLayout::PageOf(pugi::xml_node p) const { return EndPage(p); }

// Noted for tables and for the node the layout stopped at; any other node gives 0. The value is
// the height used on the page before the node is placed.
double TLayout::StartY(pugi::xml_node n) const
{
    const auto it = FStartY.find(n.internal_object());
    return it == FStartY.end() ? 0 : it->second;
}

} // namespace qvdocx
