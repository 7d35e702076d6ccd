/*
 * Makes texts fit for files by dropping or replacing UTF-16 units. The routines that drop units
 * share one filter, Without, and differ in the test they hand it; those that replace units write
 * one for one, so the text keeps its length. The routines that return a text first look for a unit
 * to change and give back the same shared QString when there is none.
 */
#include "TextForFiles.h"

#include "Cp1252.h"

namespace {

// The index of the first lone surrogate at or after from, or -1.
qsizetype LoneSurrogateAt(QStringView s, qsizetype from)
{
    const qsizetype n = s.size();
    for (qsizetype i = from; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (!QChar::isSurrogate(c))
            continue;
        // A high surrogate directly before a low one is a pair, so both are stepped over; a high
        // one at the very end has no partner and counts as lone.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1].unicode())) {
            ++i;
            continue;
        }
        return i;
    }
    return -1;
}

// Copies the prefix that needs no change whole, then tests the rest unit by unit. leftOut is added
// to, not set, so one counter can run through several texts; the caller gives it its starting
// value.
template <typename Unwritten>
QString Without(const QString& s, qsizetype* leftOut, Unwritten unwritten)
{
    const char16_t* u = reinterpret_cast<const char16_t*>(s.constData());
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n && !unwritten(u[i]))
        ++i;
    if (i == n)
        return s;
    QString out;
    out.reserve(n);
    out.append(QStringView(u, i));
    qsizetype dropped = 0;
    for (; i < n; ++i) {
        if (unwritten(u[i]))
            ++dropped;
        else
            out += QChar(u[i]);
    }
    if (leftOut)
        *leftOut += dropped;
    return out;
}

} // namespace

QString WithoutNul(const QString& s, qsizetype* leftOut)
{
    return Without(s, leftOut, [](char16_t c) { return c == 0; });
}

QString WithoutMarkupForbidden(const QString& s, qsizetype* leftOut)
{
    return Without(s, leftOut, [](char16_t c) {
        return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
    });
}

QString WithoutCp1252UndefinedSlots(const QString& s, qsizetype* leftOut)
{
    return Without(s, leftOut, [](char16_t c) { return IsCp1252UndefinedSlot(c); });
}

QString CharactersLeftOut(qsizetype n, const QString& what)
{
    return n == 1 ? QStringLiteral("1 character ") + what + QStringLiteral(" was left out")
                  : QString::number(n) + QStringLiteral(" characters ") + what + QStringLiteral(" were left out");
}

QString WithoutLoneSurrogates(const QString& s)
{
    qsizetype i = LoneSurrogateAt(s, 0);
    if (i < 0)
        return s;
    QString out = s;
    while (i >= 0) {
        out[i] = QChar(QChar::ReplacementCharacter);
        // The search resumes after the replaced unit: D800 D800 DC00 becomes FFFD D800 DC00, whose
        // last two units are a valid pair and stay.
        i = LoneSurrogateAt(out, i + 1);
    }
    return out;
}

QByteArray ToUtf8Replacing(QStringView s)
{
    if (LoneSurrogateAt(s, 0) < 0)
        return s.toUtf8();
    return WithoutLoneSurrogates(s.toString()).toUtf8();
}

QString BlankControlCharacters(const QString& s, bool keepLineFeeds)
{
    const auto blanked = [keepLineFeeds](char16_t c) {
        return (c < 0x20 && c != u'\t' && !(keepLineFeeds && c == u'\n')) || c == 0x7F;
    };
    qsizetype i = 0;
    while (i < s.size() && !blanked(s[i].unicode()))
        ++i;
    if (i == s.size())
        return s;
    QString out = s;
    for (; i < out.size(); ++i)
        if (blanked(out[i].unicode()))
            out[i] = u' ';
    return out;
}
