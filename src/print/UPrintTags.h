#pragma once
// The pieces of tagged print text that every print engine reads the same way: a tag's name and
// parameter part, the first-occurrence parameter value, the font-style set and colours, and the
// spool-line form (number, U+00BF, text) with its Windows-1252 file encoding.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "uGeneralFunctions.h"

namespace PrintTags {

using TColor = TGeneralFunctions::TColor;

// The tag's name: the text before its first blank, or before its "}" when it has no blank,
// trimmed and upper-cased ("{/" included). A tag with neither has an empty name.
QString TagName(const QString& tag);
// Everything after the first blank ("}" included); empty when there is no blank.
QString TagParams(const QString& tag);
// The value of the first occurrence of name in params: from the first "=" after it up to the
// next ";" or, without one, up to the first "}". Not trimmed. Empty when the name, the "=" or
// both ends are missing (an unclosed tag).
QString ParamValue(const QString& params, const QString& name);
// The font styles named from the first FONTSTYLE to the end (TFont style bits); 0 when absent.
quint8 ParamFontStyle(const QString& params);
// A colour identifier or integer ("$" hexadecimal); raises EConvertError when invalid.
TColor ReadColour(const QString& text);
// The colour of "{/COLOURSTART colour}": up to seven characters after the blank, ending at "}".
QString ColourStartValue(const QString& tag);
// The integer of a parameter; raises EConvertError when it is not one.
int ReadInt(const QString& text);
// Inches written with the locale's decimal separator (or "."); raises EConvertError.
double ReadInches(const QString& text);
// Inches as a decimal text with the locale's separator.
QString InchesText(double inches);

// The spool line "n¿text".
inline QString SpoolLine(int n, const QString& text) { return QString::number(n) + QChar(0x00BF) + text; }
// The text of a spool line (after the first U+00BF); the whole line when it has none.
QString SpoolText(const QString& line);
// Lines as Windows-1252 with CR LF after each.
QByteArray EncodeLines(const QStringList& lines);
// A Windows-1252 (or UTF-8 with BOM) file as lines without their ends; empty when unreadable.
QStringList ReadLines(const QString& path);
// Writes lines as EncodeLines; false when the file cannot be written.
bool WriteLines(const QString& path, const QStringList& lines, bool append = false);

// The tag starting at s[i] ("{" ... "}" or to the end); i moves to its last character.
QString CollectTag(const QString& s, qsizetype& i);

// Walks a tagged text from its start: each word, with the blank that ends it, goes to onWord, and
// each tag to onTag, which answers false to stop the walk there (the word before a tag is handed
// over first; a last word without a blank is handed over unless the walk was stopped). Answers
// true when a tag stopped it.
template <typename OnWord, typename OnTag>
bool WalkWordsAndTags(const QString& s, OnWord&& onWord, OnTag&& onTag)
{
    QString word;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'{') {
            if (!word.isEmpty())
                onWord(word);
            word.clear();
            if (!onTag(CollectTag(s, i)))
                return true;
        } else if (c == u' ') {
            word += c;
            onWord(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        onWord(word);
    return false;
}

}  // namespace PrintTags
