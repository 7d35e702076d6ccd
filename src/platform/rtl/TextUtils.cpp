/*
 * Delphi's string and file name helpers on top of QString. Pos, Copy, Delete, Insert and
 * LastDelimiter count from 1, with 0 for not found, while AnsiExtractQuotedStr and the code inside
 * count from 0, so the conversion happens at the edge of each routine. Many routines return their
 * argument itself when nothing changes, which shares its data instead of copying it. Quoting goes
 * through AppendQuotedStr and unquoting through AnsiExtractQuotedStr, and the helpers that split a
 * file name build on LastDelimiter.
 */
#include "TextUtils.h"

#include <algorithm>

namespace {

constexpr bool IsTrimmed(QChar c)
{
    return c.unicode() <= 0x20;
}

constexpr char16_t AsciiUpper(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

constexpr char16_t AsciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

} // namespace

QString Trim(const QString& s)
{
    const QStringView v = TrimView(s);
    return v.size() == s.size() ? s : v.toString();
}

QStringView TrimView(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && IsTrimmed(s[b]))
        ++b;
    while (e > b && IsTrimmed(s[e - 1]))
        --e;
    // A text of nothing but trimmed characters leaves b and e both at its size, so the result is
    // an empty view and the range stays valid.
    return s.sliced(b, e - b);
}

QString TrimLeft(const QString& s)
{
    qsizetype b = 0;
    while (b < s.size() && IsTrimmed(s[b]))
        ++b;
    return b == 0 ? s : s.mid(b);
}

QString TrimRight(const QString& s)
{
    qsizetype e = s.size();
    while (e > 0 && IsTrimmed(s[e - 1]))
        --e;
    return e == s.size() ? s : s.left(e);
}

QString UpperCase(const QString& s)
{
    qsizetype i = 0;
    while (i < s.size() && AsciiUpper(s[i].unicode()) == s[i].unicode())
        ++i;
    if (i == s.size())
        return s;
    QString r = s;
    // data() detaches r, so s keeps its text. The loop resumes at i because the characters before
    // it were already found to need no change.
    QChar* p = r.data();
    for (; i < r.size(); ++i)
        p[i] = QChar(AsciiUpper(p[i].unicode()));
    return r;
}

QString LowerCase(const QString& s)
{
    qsizetype i = 0;
    while (i < s.size() && AsciiLower(s[i].unicode()) == s[i].unicode())
        ++i;
    if (i == s.size())
        return s;
    QString r = s;
    QChar* p = r.data();
    for (; i < r.size(); ++i)
        p[i] = QChar(AsciiLower(p[i].unicode()));
    return r;
}

namespace {

// Each character through its simple case mapping, one character for one: "ß" stays "ß" in upper
// case where the full mapping would write "SS", and texts keep their length and positions.
// A character whose mapping would need a different number of UTF-16 units stays as it is.
template <char32_t (*Map)(char32_t)>
QString MapEachCharacter(const QString& s)
{
    QString r = s;
    char16_t* p = reinterpret_cast<char16_t*>(r.data());
    const qsizetype n = r.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (QChar::isHighSurrogate(p[i]) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            const char32_t m = Map(QChar::surrogateToUcs4(p[i], p[i + 1]));
            // The halves are written only when the mapped character still takes two units;
            // otherwise the pair stays, so no position in the text shifts.
            if (QChar::requiresSurrogates(m)) {
                p[i] = QChar::highSurrogate(m);
                p[i + 1] = QChar::lowSurrogate(m);
            }
            ++i;
        } else {
            // A surrogate without its partner also lands here; it has no case mapping and is
            // written back as it was.
            const char32_t m = Map(p[i]);
            if (!QChar::requiresSurrogates(m))
                p[i] = char16_t(m);
        }
    }
    return r;
}

char32_t SimpleUpper(char32_t c)
{
    return QChar::toUpper(c);
}

char32_t SimpleLower(char32_t c)
{
    return QChar::toLower(c);
}

} // namespace

QString AnsiUpperCase(const QString& s)
{
    return MapEachCharacter<SimpleUpper>(s);
}

QString AnsiLowerCase(const QString& s)
{
    return MapEachCharacter<SimpleLower>(s);
}

int CompareText(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int ca = AsciiUpper(a[i].unicode());
        const int cb = AsciiUpper(b[i].unicode());
        // The difference of two 16-bit values fits an int: "a_" against "aB" gives 95 - 66 = 29.
        // Callers may rely on the sign alone, not on -1 and 1.
        if (ca != cb)
            return ca - cb;
    }
    // With the common part equal the shorter text comes first: "ab" against "abc" gives -1.
    return Sign(int(a.size() > b.size()) - int(a.size() < b.size()));
}

bool SameText(const QString& a, const QString& b)
{
    // Folding maps one unit to one unit, so texts of different sizes can't be equal and the cheap
    // size test goes first.
    return a.size() == b.size() && CompareText(a, b) == 0;
}

int CompareStr(const QString& a, const QString& b)
{
    return Sign(QString::compare(a, b, Qt::CaseSensitive));
}

int AnsiCompareText(const QString& a, const QString& b)
{
    return Sign(QString::compare(a, b, Qt::CaseInsensitive));
}

bool AnsiSameText(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

int Pos(const QString& sub, const QString& s, int offset)
{
    // With offset at least 1, the last test also turns away an empty s.
    if (sub.isEmpty() || offset < 1 || offset > s.size())
        return 0;
    // Looking for "b" in "abcb" with offset 3 searches from index 2, finds index 3 and returns 4.
    const qsizetype i = s.indexOf(sub, offset - 1);
    return i < 0 ? 0 : int(i) + 1;
}

QString Copy(const QString& s, int index, int count)
{
    if (index < 1)
        index = 1;
    const qsizetype len = s.size();
    if (index > len || count <= 0)
        return QString();
    const qsizetype start = index - 1;
    // count is limited to what is left rather than added to start, so the default count, the
    // largest int, can't overflow.
    const qsizetype n = std::min<qsizetype>(count, len - start);
    return (start == 0 && n == len) ? s : s.mid(start, n);
}

void Delete(QString& s, int index, int count)
{
    const qsizetype len = s.size();
    if (index < 1 || index > len || count <= 0)
        return;
    const qsizetype start = index - 1;
    s.remove(start, std::min<qsizetype>(count, len - start));
}

void Insert(const QString& sub, QString& s, int index)
{
    // index is tested before 1 is subtracted, so even the lowest int can't overflow.
    qsizetype at = index < 1 ? 0 : qsizetype(index) - 1;
    if (at > s.size())
        at = s.size();
    s.insert(at, sub);
}

QString StringReplace(const QString& s, const QString& oldPattern, const QString& newPattern,
                      TReplaceFlags flags)
{
    if (oldPattern.isEmpty() || s.isEmpty())
        return s;
    const Qt::CaseSensitivity cs =
        flags.testFlag(rfIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (flags.testFlag(rfReplaceAll)) {
        QString r = s;
        return r.replace(oldPattern, newPattern, cs);
    }
    const qsizetype i = s.indexOf(oldPattern, 0, cs);
    if (i < 0)
        return s;
    QString r = s;
    return r.replace(i, oldPattern.size(), newPattern);
}

// s must not be a view into to: appending can move the buffer of to and leave the view dangling.
void AppendQuotedStr(QString& to, QStringView s, QChar quote)
{
    // The runs between quotes are copied whole: a long text (a definition of a few hundred KB
    // going into a statement) costs a search and a copy, not an append per character.
    to += quote;
    qsizetype from = 0;
    for (qsizetype at = s.indexOf(quote); at >= 0; at = s.indexOf(quote, from)) {
        // Takes the run together with its quote, then adds the second one. For it's the pieces are
        // it' and ' and, after the loop, s, which gives 'it''s' with the outer quotes.
        to.append(s.sliced(from, at + 1 - from));
        to += quote;
        from = at + 1;
    }
    to.append(s.sliced(from));
    to += quote;
}

QString AnsiQuotedStr(const QString& s, QChar quote)
{
    QString r;
    r.reserve(s.size() + 2);
    AppendQuotedStr(r, s, quote);
    return r;
}

QString QuotedStr(const QString& s)
{
    return AnsiQuotedStr(s, QLatin1Char('\''));
}

// For 'a''b',c with index 0 the first run is a, the doubled quote adds one quote and moves i to 4,
// the second run is b, and index ends at 6, on the comma. That lets a caller go on parsing from
// there.
QString AnsiExtractQuotedStr(QStringView text, qsizetype& index, QChar quote)
{
    const qsizetype n = text.size();
    if (index < 0 || index >= n || text[index] != quote)
        return QString();
    QString r;
    qsizetype i = index + 1;
    while (i < n) {
        qsizetype q = i;
        while (q < n && text[q] != quote)
            ++q;
        r.append(text.mid(i, q - i));
        if (q >= n) { // unterminated: the rest of the text
            i = n;
            break;
        }
        if (q + 1 < n && text[q + 1] == quote) { // a doubled quote
            r += quote;
            i = q + 2;
            continue;
        }
        i = q + 1; // past the closing quote
        break;
    }
    index = i;
    return r;
}

QString AnsiDequotedStr(const QString& s, QChar quote)
{
    qsizetype index = 0;
    QString r = AnsiExtractQuotedStr(s, index, quote);
    // The tests tell a quoted text from one to hand back whole. "abc" gives an empty r and "'abc"
    // runs to the end, and both lack a quote at one end, so s is returned; "''" has both quotes
    // and gives "".
    if ((r.isEmpty() || index >= s.size()) && !s.isEmpty()
        && (s.front() != quote || s.back() != quote))
        return s;
    return r;
}

QString StringOfChar(QChar ch, int n)
{
    return n <= 0 ? QString() : QString(n, ch);
}

int LastDelimiter(const QString& delimiters, const QString& s)
{
    // A #0 in s never counts as a delimiter, even when delimiters holds one.
    for (qsizetype i = s.size() - 1; i >= 0; --i)
        if (s[i].unicode() != 0 && delimiters.contains(s[i]))
            return int(i) + 1;
    return 0;
}

QString IncludeTrailingPathDelimiter(const QString& s)
{
    return s.endsWith(QLatin1Char('/')) ? s : s + QLatin1Char('/');
}

QString ExcludeTrailingPathDelimiter(const QString& s)
{
    return s.endsWith(QLatin1Char('/')) ? s.left(s.size() - 1) : s;
}

QString ExtractFileName(const QString& fileName)
{
    // The 1-based position of the '/' is also the 0-based index just after it; without a '/' it is
    // 0 and the whole name is kept.
    return fileName.mid(LastDelimiter(QStringLiteral("/"), fileName));
}

QString ExtractFilePath(const QString& fileName)
{
    return fileName.left(LastDelimiter(QStringLiteral("/"), fileName));
}

QString ExtractFileDir(const QString& fileName)
{
    int i = LastDelimiter(QStringLiteral("/"), fileName);
    // Keep a root "/" (and the first of a run of slashes) but drop a trailing delimiter.
    if (i > 1 && fileName[i - 1] == QLatin1Char('/') && fileName[i - 2] != QLatin1Char('/'))
        --i;
    // "/a/b" has its last '/' at 3, lowered to 2, and gives "/a"; "/a" has it at 1, which stays,
    // and gives "/".
    return fileName.left(i);
}

QString ExtractFileExt(const QString& fileName)
{
    // Searching for both characters at once keeps a dot in a directory name out: in "a.b/c" the
    // last hit is the '/', so there is no extension, while "a/b.tar.gz" gives ".gz".
    const int i = LastDelimiter(QStringLiteral("./"), fileName);
    if (i > 0 && fileName[i - 1] == QLatin1Char('.'))
        return fileName.mid(i - 1);
    return QString();
}

QString ChangeFileExt(const QString& fileName, const QString& extension)
{
    // Without an extension to replace, the new one is appended: "a.b/c" with ".txt" gives
    // "a.b/c.txt".
    const int i = LastDelimiter(QStringLiteral("./"), fileName);
    if (i > 0 && fileName[i - 1] == QLatin1Char('.'))
        return fileName.left(i - 1) + extension;
    return fileName + extension;
}
