/*
 * Converts text between Windows-1252 bytes and UTF-16 through two constant tables, one indexed by
 * byte and one searched by character. The string functions convert one unit at a time through the
 * two single-character functions. Nothing here raises an error: a character without a byte comes
 * back as -1, which the string conversion turns into '?'.
 */
#include "Cp1252.h"

#include <array>

namespace {

// 0x80..0x9F; the rest of the bytes are their own code points.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98..9F
};

// One entry of the reverse table. It must mirror kHigh: 27 entries here plus the five undefined
// slots make its 32, and the binary search needs them in ascending Ch order.
struct Reverse {
    char16_t Ch;
    unsigned char Byte;
};

// The characters of 0x80..0x9F that are not their own byte, sorted by character.
constexpr std::array<Reverse, 27> kReverse = {{
    {0x0152, 0x8C}, {0x0153, 0x9C}, {0x0160, 0x8A}, {0x0161, 0x9A}, {0x0178, 0x9F},
    {0x017D, 0x8E}, {0x017E, 0x9E}, {0x0192, 0x83}, {0x02C6, 0x88}, {0x02DC, 0x98},
    {0x2013, 0x96}, {0x2014, 0x97}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201A, 0x82},
    {0x201C, 0x93}, {0x201D, 0x94}, {0x201E, 0x84}, {0x2020, 0x86}, {0x2021, 0x87},
    {0x2022, 0x95}, {0x2026, 0x85}, {0x2030, 0x89}, {0x2039, 0x8B}, {0x203A, 0x9B},
    {0x20AC, 0x80}, {0x2122, 0x99},
}};

} // namespace

bool IsCp1252UndefinedSlot(char16_t ch) noexcept
{
    return ch == 0x81 || ch == 0x8D || ch == 0x8F || ch == 0x90 || ch == 0x9D;
}

char16_t Cp1252ToUnicode(unsigned char byte) noexcept
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHigh[byte - 0x80];
    return byte;
}

int UnicodeToCp1252(char16_t ch) noexcept
{
    // Other C1 controls fall through to -1: U+0080 has no byte, because 0x80 is the euro sign.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF) || IsCp1252UndefinedSlot(ch))
        return ch;
    if (ch < 0x0152 || ch > 0x2122)
        return -1;
    // Lower-bound search: for U+20AC lo moves 0, 14, 21, 25 and stops at the entry holding 0x80.
    std::size_t lo = 0;
    std::size_t hi = kReverse.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (kReverse[mid].Ch < ch)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < kReverse.size() && kReverse[lo].Ch == ch)
        return kReverse[lo].Byte;
    return -1;
}

QString FromCp1252(const char* data, qsizetype size)
{
    // Returns before data is read, so a null pointer with size 0 is fine.
    if (size <= 0)
        return QString();
    QString result(size, Qt::Uninitialized);
    QChar* out = result.data();
    for (qsizetype i = 0; i < size; ++i)
        out[i] = QChar(Cp1252ToUnicode(static_cast<unsigned char>(data[i])));
    return result;
}

QString FromCp1252(const QByteArray& bytes)
{
    return FromCp1252(bytes.constData(), bytes.size());
}

QByteArray ToCp1252(QStringView text)
{
    const qsizetype n = text.size();
    // A unit gives at most one byte, so n is enough room.
    QByteArray result(n, Qt::Uninitialized);
    char* out = result.data();
    qsizetype len = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ch = text[i].unicode();
        const int b = UnicodeToCp1252(ch);
        // Zero counts as a byte, so U+0000 is kept.
        if (b >= 0) {
            out[len++] = static_cast<char>(b);
            continue;
        }
        // One '?' per character: a high surrogate followed by its low surrogate is one character.
        if (QChar::isHighSurrogate(ch) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i;
        out[len++] = '?';
    }
    // Surrogate pairs leave a surplus: 'a', a pair and 'b' are four units but three bytes, "a?b".
    result.truncate(len);
    return result;
}

QByteArray ToCp1252(const QString& text)
{
    return ToCp1252(QStringView(text));
}
