#pragma once
// Word-processing documents (Office Open XML, .docx) read, changed and written by the program
// itself. A document is its package: every part is kept as the bytes it was read with and written
// back unchanged; only the main body (word/document.xml) and, when asked, the settings part are
// parsed and written again, and only when changed. A save writes a file beside the target and
// renames it in, so a failed save leaves the old file whole.
//
// The body is a pugixml tree loaded with every text kept, blanks included (a "w:t" that holds one
// space is content), and without nodes made up on access. The helpers below work on it in the
// main story's order: paragraphs of the body and of its tables, top to bottom.
//
// Layout is estimated, not typeset: line wrapping from the page width and font metrics (the
// Liberation fonts when a GUI application runs, an average character width otherwise), row
// heights from their height rule, explicit page and section breaks. Templates whose rows have an
// exact height paginate predictably; free-flowing text may break elsewhere than in a word
// processor.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <pugixml.hpp>
#include <unordered_map>
#include <vector>

namespace qvdocx {

class TContentForm;

// How much a package may unpack to. A document comes from outside and a few kilobytes of it can
// state or inflate to gigabytes, and every part is kept in memory: no part is unpacked beyond
// MaxPartBytes, nor all of them together beyond MaxDocumentBytes. A template is text and a few
// pictures, far below either. The sizes the package states are checked before anything is read,
// and the bytes are counted as they are read all the same, since a stated size may lie.
struct TDocxLimits {
    qint64 MaxPartBytes = qint64(512) * 1024 * 1024;
    qint64 MaxDocumentBytes = qint64(512) * 1024 * 1024;
};

class TDocxDocument {
public:
    TDocxDocument();
    ~TDocxDocument();
    TDocxDocument(const TDocxDocument& other);
    TDocxDocument& operator=(const TDocxDocument& other);

    // Reads a package; EQvError naming the file when it is no .docx or unpacks beyond the limits.
    void Load(const QString& fileName, const TDocxLimits& limits = TDocxLimits());
    // The smallest valid document: one empty paragraph.
    void NewEmpty();
    // Writes the package (beside, then renamed in). EQvError on failure. A file that is written
    // again before anything reads it (the first record of a gathered document) may be stored
    // without compression: the same package, written with less work.
    void SaveAs(const QString& fileName, bool compressed = true);
    // True when the file is a zip package with a main document part.
    static bool IsDocx(const QString& fileName);

    pugi::xml_document& Xml() { return *FXml; }
    pugi::xml_node Body() const;
    // The final section properties of the body (page size and margins); may be null.
    pugi::xml_node SectPr() const;
    // Content of the body without its final section properties, as a detached copy.
    std::unique_ptr<pugi::xml_document> CopyContent() const;
    // Appends a copy of `content`'s children at the end of the body (before the final sectPr).
    void PasteAtEnd(const pugi::xml_document& content);
    // PasteAtEnd of other.CopyContent(), copied once.
    void PasteContentOf(const TDocxDocument& other);
    // Inserts a copy of `content`'s children before `before` (a child of the body).
    void PasteBefore(const pugi::xml_document& content, pugi::xml_node before);
    // A paragraph holding only a break of the kind ("page" or "textWrapping").
    pugi::xml_node AppendBreakParagraph(const char* kind);
    // Content added at the end of the body as its written text, without a copy of its tree: a
    // document gathered from many others (a bulk print) takes each of them once. The text is in
    // every later save, after the body's content and before its final section properties, but
    // not in Body(): content added so is not read or changed again.
    void AppendContentLater(const TDocxDocument& other);  // as PasteContentOf
    void AppendBreakParagraphLater(const char* kind);      // as AppendBreakParagraph
    // As AppendContentLater of the document the form was made of, with these texts in its slots.
    void AppendFormLater(const TContentForm& form, const std::vector<QString>& texts);

    // Section 1's primary footer holding one paragraph of text (a footer part is added).
    void SetPrimaryFooter(const QString& text);
    QString PrimaryFooterText() const;

    // Forms-only protection without a password, written into the settings part.
    void ProtectForms();
    bool IsProtectedForms() const;

    const QString& FileName() const { return FFileName; }

private:
    void ParseBody(const QByteArray& bytes);
    QByteArray MainPartBytes();
    std::vector<std::pair<QString, QByteArray>> FParts; // package order
    std::unique_ptr<pugi::xml_document> FXml;
    QString FFileName;
    bool FProtect = false;
    QByteArray FLater; // content added as text (AppendContentLater)
};

// A document's content (what AppendContentLater writes) cut at marked texts into fixed bytes and
// slots. A template filled many times over with only its texts changed is written by joining
// the fixed bytes and each fill's texts, escaped as the tree's save escapes them, without a tree
// per fill. The maker puts Marker(k) where slot k's text goes, in the order the slots are
// written, and nowhere else.
class TContentForm {
public:
    static constexpr int kMaxSlots = 4096;
    static QString Marker(int k) { return QString(QChar(char16_t(0xE000 + k))); }
    // Cuts the content of `doc` at the markers of slots 0 to count - 1; false when the content
    // does not hold each of them once and in order (its own text holds such a character), or
    // holds a CDATA section (written unescaped).
    bool Make(const TDocxDocument& doc, int count);
    int Slots() const { return int(FFixed.size()) - 1; }
    // Whether a text written into a slot gives the bytes the tree gives for it: false for a text
    // holding a tab, a line break or another character that is no plain text of a run (the tree
    // writes those as elements of their own or leaves them out), or a lone surrogate.
    static bool Fits(const QString& text);
    // Appends the content with the texts (Fits, one per slot) in place.
    void Write(const std::vector<QString>& texts, QByteArray& out) const;

private:
    std::vector<QByteArray> FFixed; // the bytes before slot 0, between the slots, after the last
};

// --- text of a run ------------------------------------------------------------------------------

// How a character of a text goes into a run: as text, as a tab (TAB), as a line break (LF, CR, a
// CR LF pair, and VT, which a word processor's own manual line break pastes as), or not at all
// (the other characters XML 1.0 cannot hold: the rest below U+0020, U+FFFE and U+FFFF).
enum class TTextChar { Plain, Tab, Break, Dropped };
TTextChar TextCharKind(char16_t c);
// Whether a text holds any character that is no plain text of a run.
bool HoldsSpecialChars(const QString& text);
// Sets the text of a w:t (in its run) with xml:space="preserve"; tabs and line breaks become
// w:tab and w:br elements after it, each followed by a further w:t for the text after them.
// Answers the number of characters kept as text.
int SetRunText(pugi::xml_node t, const QString& text);

// --- text of the main story ------------------------------------------------------------------

// The text of a paragraph: its runs' w:t texts joined (tabs and breaks are not counted).
QString ParagraphText(pugi::xml_node p);
// Replaces characters [start, end) of a paragraph's text; the new text takes the format of the
// run the range starts in. Answers the end of the inserted text.
int ReplaceInParagraph(pugi::xml_node p, int start, int end, const QString& text);
// Sets a paragraph's whole text, keeping its first run's format.
void SetParagraphText(pugi::xml_node p, const QString& text);
// The next paragraph after `node` in story order (null at the end of the body).
pugi::xml_node NextParagraph(pugi::xml_node body, pugi::xml_node node);
pugi::xml_node FirstParagraph(pugi::xml_node body);

// A place in the story: a paragraph and a character offset in its text.
struct TPos {
    pugi::xml_node Para;
    int Offset = 0;
};
struct TMatch {
    TPos Start, End; // End is exclusive; Start.Para may differ from End.Para
    QString Text;    // the matched text; paragraphs joined by "\r"
};
// Finds "~" + a word (the placeholder pattern "~*>"): from `from` forward, stopping at the end.
bool FindPlaceholder(pugi::xml_node body, const TPos& from, TMatch& m);
// FindPlaceholder from the start of `node` (an element of the body's story: a body element, a
// table row) on, for a caller that knows the story before it holds none: the same match as a
// search from the body's start then.
bool FindPlaceholderFrom(pugi::xml_node body, pugi::xml_node node, TMatch& m);
// Whether the story inside `node` holds a placeholder.
bool HoldsPlaceholder(pugi::xml_node node);
// Finds the first "~footer" ... "~footerend" block of the body.
bool FindFooterBlock(pugi::xml_node body, TMatch& m);
// Removes the block's text and every body element between its two paragraphs.
void DeleteBlock(pugi::xml_node body, const TMatch& m);

// --- tables ----------------------------------------------------------------------------------

pugi::xml_node TableOf(pugi::xml_node node);            // innermost enclosing w:tbl
std::vector<pugi::xml_node> Tables(pugi::xml_node body); // top-level tables in body order
int TableIndex(pugi::xml_node body, pugi::xml_node tbl); // 1-based; 0 when not top level
std::vector<pugi::xml_node> Rows(pugi::xml_node tbl);
std::vector<pugi::xml_node> Cells(pugi::xml_node tr);
pugi::xml_node Cell(pugi::xml_node tbl, int row, int col); // 1-based; null when absent
int ColumnCount(pugi::xml_node tbl);
QString CellText(pugi::xml_node tc);
void SetCellText(pugi::xml_node tc, const QString& text);
// 0 auto, 1 at least, 2 exactly (the word processor's numbering).
int RowHeightRule(pugi::xml_node tr);
// A copy of row `tr` inserted before it; answers the new row.
pugi::xml_node InsertRowBefore(pugi::xml_node tr);

// --- estimated layout --------------------------------------------------------------------------

struct TPageSetup {
    double Width = 11906, Height = 16838;                      // twips (A4)
    double Top = 1440, Bottom = 1440, Left = 1440, Right = 1440; // twips
};
TPageSetup PageSetupOf(pugi::xml_node sectPr);
// Lines the row's tallest cell wraps into.
int RowLines(pugi::xml_node tr, const TPageSetup& page);
// The estimated height of a row (twips): its exact height, or the taller of its given height and
// its wrapped lines.
double RowHeightTwips(pugi::xml_node tr, const TPageSetup& page);
// Lines of a paragraph at the given width (twips).
int ParagraphLines(pugi::xml_node p, double widthTwips);

// The estimated page (1-based) of the start and end of each body element and table row.
class TLayout {
public:
    explicit TLayout(pugi::xml_node body);
    // The layout only as far as the body element `stopAt` starts: its StartPage and StartY are
    // known, nothing after it is placed (Pages() counts to there).
    TLayout(pugi::xml_node body, pugi::xml_node stopAt);
    int Pages() const { return FPages; }
    int StartPage(pugi::xml_node n) const;
    int EndPage(pugi::xml_node n) const;
    // The page where the paragraph's text ends.
    int PageOf(pugi::xml_node p) const;
    // How far down its start page (twips from the top margin) a body element begins.
    double StartY(pugi::xml_node n) const;
    double Usable() const { return FUsable; }

private:
    std::unordered_map<const void*, std::pair<int, int>> FSpan;
    std::unordered_map<const void*, double> FStartY;
    double FUsable = 0;
    int FPages = 1;
};

} // namespace qvdocx
