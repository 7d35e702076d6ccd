#pragma once
// Text helpers of the Delphi RTL (SysUtils, System) with their semantics: positions are 1-based
// as in Delphi, out-of-range positions are forgiven the way Delphi forgives them, and the plain
// (non-Ansi) case functions touch only the ASCII letters. File name helpers use '/' as the path
// delimiter (a '\' is an ordinary character).

#include <QChar>
#include <QFlags>
#include <QString>
#include <QStringView>

#include <limits>

// Removes the characters with code 0..32 (blanks and control characters) from both ends, the
// start or the end.
QString Trim(const QString& s);
// What Trim keeps, as a view into s: no copy, no change to the shared text.
QStringView TrimView(QStringView s);
QString TrimLeft(const QString& s);
QString TrimRight(const QString& s);

// Only 'a'..'z' / 'A'..'Z' change; every other character is left as it is.
QString UpperCase(const QString& s);
QString LowerCase(const QString& s);
// Every letter changes, one character for one (the simple case mapping: "straße" gives "STRAßE",
// never a longer text).
QString AnsiUpperCase(const QString& s);
QString AnsiLowerCase(const QString& s);

// Compares ignoring the case of 'a'..'z' only (the letters fold to upper case first, as in
// Delphi, so '_' sorts after the letters). CompareText returns <0, 0 or >0.
int CompareText(const QString& a, const QString& b);
bool SameText(const QString& a, const QString& b);
// Case-sensitive ordinal comparison of the UTF-16 code units: <0, 0 or >0.
int CompareStr(const QString& a, const QString& b);
// Compares ignoring the case of every letter (QString::compare with Qt::CaseInsensitive).
int AnsiCompareText(const QString& a, const QString& b);
bool AnsiSameText(const QString& a, const QString& b);

// The 1-based position of sub in s at or after offset; 0 when sub is empty, offset is out of
// 1..Length(s) or sub is not found.
int Pos(const QString& sub, const QString& s, int offset = 1);
// Up to count characters from the 1-based index: index < 1 counts as 1, an index beyond the
// length or a count <= 0 gives "", a count beyond the end stops at the end.
QString Copy(const QString& s, int index, int count = std::numeric_limits<int>::max());
// Removes up to count characters from the 1-based index; nothing when index < 1, index beyond
// the length or count <= 0.
void Delete(QString& s, int index, int count);
// Inserts sub before the 1-based index of s: index < 1 inserts at the front, an index beyond
// the length appends.
void Insert(const QString& sub, QString& s, int index);

enum TReplaceFlag { rfReplaceAll = 0x1, rfIgnoreCase = 0x2 };
Q_DECLARE_FLAGS(TReplaceFlags, TReplaceFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TReplaceFlags)

// Replaces the first (or, with rfReplaceAll, every) occurrence of oldPattern, left to right
// without rescanning the replacement; rfIgnoreCase ignores the case of every letter. An empty
// oldPattern changes nothing. Flags combine as rfReplaceAll | rfIgnoreCase or
// {rfReplaceAll, rfIgnoreCase}.
QString StringReplace(const QString& s, const QString& oldPattern, const QString& newPattern,
                      TReplaceFlags flags = {});

// s between quote characters, each quote character inside doubled.
QString AnsiQuotedStr(const QString& s, QChar quote);
// AnsiQuotedStr's text appended to to, without a text of its own in between.
void AppendQuotedStr(QString& to, QStringView s, QChar quote);
// AnsiQuotedStr with the single quote.
QString QuotedStr(const QString& s);
// Delphi's AnsiExtractQuotedStr over a text: when text[index] (0-based) is the quote character,
// reads the quoted string that starts there (a doubled quote gives one quote; it ends at the
// closing quote, or at the end of the text when unterminated) and leaves index just after it.
// Otherwise returns "" and leaves index alone.
QString AnsiExtractQuotedStr(QStringView text, qsizetype& index, QChar quote);
// The inside of a quoted s (quotes removed, doubled quotes undone); s itself when it is not
// quoted, and (as Delphi does) when the quoted part runs to the end but s does not end with the
// quote character ("'abc" stays "'abc"). Text after the closing quote is dropped ("'a'b" gives
// "a").
QString AnsiDequotedStr(const QString& s, QChar quote);

// n times ch; "" when n <= 0.
QString StringOfChar(QChar ch, int n);
// The 1-based position of the last character of s that is one of delimiters; 0 when none.
int LastDelimiter(const QString& delimiters, const QString& s);

// s with one '/' at the end ("" gives "/").
QString IncludeTrailingPathDelimiter(const QString& s);
// s without its final '/' (only one is removed).
QString ExcludeTrailingPathDelimiter(const QString& s);
// The part after the last '/'.
QString ExtractFileName(const QString& fileName);
// The part up to and including the last '/' ("" when there is none).
QString ExtractFilePath(const QString& fileName);
// ExtractFilePath without the trailing '/', except for a root "/".
QString ExtractFileDir(const QString& fileName);
// The extension with its dot, from the last '.' after the last '/'; "" when there is none.
QString ExtractFileExt(const QString& fileName);
// fileName with its extension (as ExtractFileExt finds it) replaced by extension, which should
// start with the dot; "" removes the extension.
QString ChangeFileExt(const QString& fileName, const QString& extension);
