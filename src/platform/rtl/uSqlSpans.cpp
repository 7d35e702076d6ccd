#include "uSqlSpans.h"

namespace {

bool IsTagStart(QChar c) { return c.isLetter() || c == u'_'; }
bool IsTagChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// The length of a dollar-quote tag ($$ or $name$) at i, 0 when there is none.
qsizetype DollarTagAt(const QString& text, qsizetype i)
{
    // A "$" inside a name or after a digit belongs to that word (names may hold "$", $1 is a
    // parameter).
    if (i > 0 && (IsTagChar(text[i - 1]) || text[i - 1] == u'$'))
        return 0;
    qsizetype j = i + 1;
    if (j < text.size() && IsTagStart(text[j]))
        while (j < text.size() && IsTagChar(text[j]))
            ++j;
    return j < text.size() && text[j] == u'$' ? j - i + 1 : 0;
}

// The end of a quoted text whose body starts at from: after the closing quote, or the text's end
// when none closes it (closed says which). A doubled quote stands for itself; with backslashes,
// a backslash takes the character after it.
qsizetype QuotedEnd(const QString& text, qsizetype from, QChar quote, bool backslashes, bool& closed)
{
    const qsizetype n = text.size();
    qsizetype j = from;
    closed = false;
    while (j < n) {
        if (backslashes && text[j] == u'\\') {
            j += 2;
            continue;
        }
        if (text[j] == quote) {
            if (j + 1 < n && text[j + 1] == quote) {
                j += 2;
                continue;
            }
            closed = true;
            return j + 1;
        }
        ++j;
    }
    return n;
}

} // namespace

QList<TSqlSpan> SqlSpans(const QString& text, TDbKind kind)
{
    const TDbFacts& facts = DbFacts(kind);
    QList<TSqlSpan> spans;
    qsizetype codeStart = 0;
    bool inExecutable = false;
    const auto add = [&](TSqlSpanKind k, qsizetype start, qsizetype end, const QString& close, bool closed) {
        if (codeStart < start)
            spans.append(TSqlSpan{TSqlSpanKind::Code, codeStart, start, QString(), true});
        spans.append(TSqlSpan{k, start, end, close, closed});
        codeStart = end;
    };
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        const QChar next = i + 1 < n ? text[i + 1] : QChar();
        if (facts.EscapeStrings && (c == u'E' || c == u'e') && next == u'\''
            && (i == 0 || !(IsTagChar(text[i - 1]) || text[i - 1] == u'$'))) {
            // A backslash takes the character after it, a doubled quote stands for itself.
            bool closed = false;
            const qsizetype j = QuotedEnd(text, i + 2, u'\'', true, closed);
            add(TSqlSpanKind::Literal, i, j, QStringLiteral("'"), closed);
            i = j;
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`') {
            // The quote doubled inside stands for itself.
            bool closed = false;
            const qsizetype j = QuotedEnd(text, i + 1, c, false, closed);
            add(c == u'\'' ? TSqlSpanKind::Literal : TSqlSpanKind::QuotedName, i, j, QString(c), closed);
            i = j;
            continue;
        }
        if (facts.DollarQuotes && c == u'$') {
            if (const qsizetype len = DollarTagAt(text, i)) {
                const QString tag = text.mid(i, len);
                const qsizetype close = text.indexOf(tag, i + len);
                const qsizetype end = close < 0 ? n : close + len;
                add(TSqlSpanKind::DollarQuoted, i, end, tag, close >= 0);
                i = end;
                continue;
            }
        }
        const bool dashes = c == u'-' && next == u'-'
                            && (!facts.DashCommentNeedsBlank || i + 2 >= n || text[i + 2].isSpace() || text[i + 2] < u' ');
        if (dashes || (facts.HashComments && c == u'#')) {
            const qsizetype eol = text.indexOf(u'\n', i);
            const qsizetype end = eol < 0 ? n : eol + 1;
            add(TSqlSpanKind::Comment, i, end, QString(), true);
            i = end;
            continue;
        }
        if (inExecutable && c == u'*' && next == u'/') {
            add(TSqlSpanKind::Comment, i, i + 2, QString(), true);
            inExecutable = false;
            i += 2;
            continue;
        }
        if (c == u'/' && next == u'*') {
            if (facts.ExecutableComments && !inExecutable) {
                qsizetype j = i + 2;
                if (j < n && text[j] == u'M' && j + 1 < n && text[j + 1] == u'!')
                    ++j;
                if (j < n && text[j] == u'!') {
                    ++j;
                    while (j < n && text[j].isDigit()) // the server version it is meant for
                        ++j;
                    add(TSqlSpanKind::Comment, i, j, QString(), true);
                    inExecutable = true;
                    i = j;
                    continue;
                }
            }
            int depth = 1;
            qsizetype j = i + 2;
            while (j < n && depth > 0) {
                if (text[j] == u'*' && j + 1 < n && text[j + 1] == u'/') {
                    --depth;
                    j += 2;
                } else if (facts.NestedComments && text[j] == u'/' && j + 1 < n && text[j + 1] == u'*') {
                    ++depth;
                    j += 2;
                } else {
                    ++j;
                }
            }
            add(TSqlSpanKind::Comment, i, j, QString(), depth == 0);
            i = j;
            continue;
        }
        ++i;
    }
    if (codeStart < n)
        spans.append(TSqlSpan{TSqlSpanKind::Code, codeStart, n, QString(), true});
    return spans;
}
