#include "TextForFiles.h"

namespace {

// The index of the first lone surrogate at or after from, or -1.
qsizetype LoneSurrogateAt(QStringView s, qsizetype from)
{
    const qsizetype n = s.size();
    for (qsizetype i = from; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (!QChar::isSurrogate(c))
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1].unicode())) {
            ++i;
            continue;
        }
        return i;
    }
    return -1;
}

} // namespace

QString WithoutLoneSurrogates(const QString& s)
{
    qsizetype i = LoneSurrogateAt(s, 0);
    if (i < 0)
        return s;
    QString out = s;
    while (i >= 0) {
        out[i] = QChar(QChar::ReplacementCharacter);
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
